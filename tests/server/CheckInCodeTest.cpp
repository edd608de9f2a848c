// An election that requires check-in codes, attacked over real connections by someone holding a device's
// credentials: the file number alone, guessing one minister's code (with and without rolling guesses
// back), and sweeping codes over many ministers. Each attack is tried with the shared client role and from
// a second device with a role of its own.
#include "Minister.h"
#include "PgTestCluster.h"
#include "ServerTestConnection.h"
#include "VotingDevices.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

enum class Logins { SharedRole, OwnRoles };

const std::string wrongCode = "That is not your check-in code. Please try again.";
const std::string voidCode = "Too many wrong check-in codes: your code no longer works. Please see an official.";
const std::string tooManyFromDevice =
    "Too many wrong check-in codes from this device. Please wait a minute and log in again.";

class CheckInCodeTest : public ::testing::TestWithParam<Logins> {
protected:
    void SetUp() override {
        if (GetParam() == Logins::OwnRoles) {
            m_victimLogin = deviceConnInfo(m_db, addDevice(m_db, "desk"));
            const DeviceRole thief = addDevice(m_db, "thief");
            m_attackerRole = thief.name;
            m_attackerLogin = deviceConnInfo(m_db, thief);
        } else {
            m_victimLogin = m_attackerLogin = m_db.clientConnInfo();
        }
        ASSERT_TRUE(m_official.ok()) << m_official.lastError();
        m_official.rows("SELECT vote_admin.close_voting(1)");
        m_official.rows("SELECT vote_admin.set_check_in(1, true)");
        m_official.rows("SELECT vote_admin.open_voting(1)");
    }

    static std::unique_ptr<ServerTestConnection> connect(const std::string& login) {
        return ServerTestConnection::openDevice(login);
    }
    std::string minister(int fileNumber) { return ministerId(m_db, fileNumber); }
    // Checks the minister in at the desk; their code.
    std::string checkIn(int fileNumber) {
        return m_official.lastRow("SELECT code FROM vote_admin.check_in(" + std::to_string(fileNumber) + ")")["code"];
    }
    // The device's statement for a minister and a code, as the client sends it.
    static ResultRow enterCode(ServerTestConnection& device, const std::string& minister, const std::string& code) {
        return device.lastRow("CALL vote.log_in_with_check_in_code(" + minister + ", '" + code + "')");
    }
    // A code of four digits that is not `code`.
    static std::string otherCode(const std::string& code, int n) {
        std::string other = std::to_string(1000 + n);
        return other == code ? std::to_string(9000 + n) : other;
    }
    bool ownRoles() const { return GetParam() == Logins::OwnRoles; }
    int ballots(const std::string& minister) {
        return std::stoi(m_db.superQuery("SELECT count(*) AS n FROM vote.ballot_record WHERE minister_id = " + minister)
                             .at(0)
                             .at("n"));
    }
    std::string books(const std::string& columns) {
        return m_official.lastRow("SELECT concat_ws(' ', " + columns + ") AS b FROM vote_admin.check_in_books(1)")["b"];
    }

    TestDatabase m_db{/*withDemo=*/true};
    ServerTestConnection m_official{m_db.adminConnInfo()};
    std::string m_victimLogin;
    std::string m_attackerLogin;
    std::string m_attackerRole;
};

INSTANTIATE_TEST_SUITE_P(Logins, CheckInCodeTest, ::testing::Values(Logins::SharedRole, Logins::OwnRoles),
                         [](const auto& info) { return info.param == Logins::SharedRole ? "SharedRole" : "OwnRoles"; });

TEST_P(CheckInCodeTest, theFileNumberAloneOpensNoBallotEvenForACheckedInMinister) {
    auto attacker = connect(m_attackerLogin);
    checkIn(1001);
    // Every minister of the register, as the client's statement asks for them.
    for (const auto& row : m_db.superQuery("SELECT id FROM fmindividual WHERE ministerfilenumber IS NOT NULL")) {
        const auto answer = attacker->lastRow(Minister::eligibilityStatement(row.at("id")));
        EXPECT_EQ(answer.at("ministercanvote"), "f");
        EXPECT_EQ(answer.at("errormessage"), "Please enter your check-in code.");
    }
    EXPECT_EQ(m_db.superQuery("SELECT count(*) AS n FROM vote.ballot_record").at(0).at("n"), "0");
}

TEST_P(CheckInCodeTest, aCodeOpensTheBallotOnceAndOnlyForItsMinister) {
    auto device = connect(m_victimLogin);
    const std::string code = checkIn(1001);
    EXPECT_EQ(enterCode(*device, minister(1002), code)["errormessage"],
              "You have not checked in for this vote. Please see an official.")
        << "a code belongs to its minister";

    const auto opened = enterCode(*device, minister(1001), code);
    EXPECT_EQ(opened.at("ministercanvote"), "t") << opened.at("errormessage");
    EXPECT_FALSE(opened.at("ballotid").empty());
    EXPECT_EQ(opened.at("trycodeagain"), "f");
    const auto cast = device->lastRow(
        "SELECT * FROM vote.submit_vote(" + opened.at("ballotid") + ", '{" +
        m_db.superQuery("SELECT min(piid) AS c FROM vote.get_candidates_for_session()").at(0).at("c") + "}')");
    EXPECT_EQ(cast.at("submitvote"), "t");

    // The used code is gone: neither it nor the file number opens anything again.
    const auto again = enterCode(*device, minister(1001), code);
    EXPECT_EQ(again.at("ministercanvote"), "f");
    EXPECT_EQ(again.at("errormessage"), "You have not checked in for this vote. Please see an official.");
    EXPECT_EQ(ballots(minister(1001)), 1);
    EXPECT_EQ(m_db.superQuery("SELECT count(*) AS n FROM vote.check_in_code").at(0).at("n"), "0");
    EXPECT_EQ(books("checked_in, redeemed, outstanding"), "1 1 0");
}

TEST_P(CheckInCodeTest, guessingOneMinistersCodeVoidsItAfterThreeWrongCodes) {
    auto attacker = connect(m_attackerLogin);
    const std::string victim = minister(1002);
    const std::string code = checkIn(1002);

    // Guesses that could be rolled back with their count tell nothing: a device can open no transaction, call
    // neither half of the code entry on its own, nor follow the code entry with a failing statement in the same
    // one (the server refuses all of these to a device before they run).
    EXPECT_TRUE(attacker->refused("BEGIN; CALL vote.log_in_with_check_in_code(" + victim + ", '" + code + "')"))
        << attacker->lastError();
    EXPECT_FALSE(attacker->query("CALL vote.log_in_with_check_in_code(" + victim + ", '" + code + "'); SELECT 1/0"));
    for (int n = 0; n < 5; ++n) {
        const std::string guess = n == 4 ? code : otherCode(code, n);
        EXPECT_TRUE(attacker->refused("BEGIN; SELECT * FROM vote.offer_check_in_code(" + victim + ", '" + guess +
                                      "'); SELECT * FROM vote.redeem_check_in_code(" + victim + ")"))
            << attacker->lastError();
        EXPECT_TRUE(attacker->refused("SELECT * FROM vote.offer_check_in_code(" + victim + ", '" + guess + "')"))
            << attacker->lastError();
        EXPECT_TRUE(attacker->refused("SELECT * FROM vote.redeem_check_in_code(" + victim + ")"))
            << attacker->lastError();
    }
    // Beneath that guard, an offer made in the comparison's own transaction is not compared, and an offer
    // committed on its own and compared in a transaction rolled back again and again stays counted.
    const auto beneath =
        ServerTestConnection::actingAs(m_db.superConnInfo(), ownRoles() ? m_attackerRole : "velto_admin");
    const auto inOne = beneath->lastRow("BEGIN; SELECT * FROM vote.offer_check_in_code(" + victim + ", '" + code +
                                        "'); SELECT * FROM vote.redeem_check_in_code(" + victim + ")");
    beneath->query("ROLLBACK");
    EXPECT_EQ(inOne.at("errormessage"), "Your check-in code could not be checked. Please enter it again.");
    beneath->rows("SELECT * FROM vote.offer_check_in_code(" + victim + ", '" + otherCode(code, 5) + "')");
    for (int n = 0; n < 2; ++n) {
        const auto row = beneath->lastRow("BEGIN; SELECT * FROM vote.redeem_check_in_code(" + victim + ")");
        beneath->query("ROLLBACK");
        EXPECT_EQ(row.at("errormessage"), wrongCode);
    }

    // Two more wrong codes through the device's statement: the third wrong one voids the code.
    const auto second = enterCode(*attacker, victim, otherCode(code, 6));
    EXPECT_EQ(second.at("errormessage"), wrongCode);
    EXPECT_EQ(second.at("trycodeagain"), "t");
    const auto third = enterCode(*attacker, victim, otherCode(code, 7));
    EXPECT_EQ(third.at("errormessage"), voidCode);
    EXPECT_EQ(third.at("trycodeagain"), "f");

    // Now not even the minister's own code opens the ballot: a new check-in is needed.
    auto minister = connect(m_victimLogin);
    EXPECT_EQ(enterCode(*minister, victim, code)["errormessage"], voidCode);
    EXPECT_EQ(ballots(victim), 0);
    EXPECT_EQ(books("checked_in, voided, outstanding"), "1 1 0");
    const std::string fresh = checkIn(1002);
    EXPECT_EQ(enterCode(*minister, victim, fresh)["ministercanvote"], "t");
}

TEST_P(CheckInCodeTest, sweepingCodesOverManyMinistersFromOneDeviceIsLimitedPerMinute) {
    auto attacker = connect(m_attackerLogin);
    std::vector<std::string> codes;
    for (int fileNumber = 1003; fileNumber <= 1014; ++fileNumber) {
        codes.push_back(checkIn(fileNumber));
    }
    // One wrong code for each of twelve ministers: ten are compared, then the device's role is stopped,
    // even with the right code.
    for (int i = 0; i < 12; ++i) {
        const std::string guess = i < 11 ? otherCode(codes[i], i) : codes[i];
        const auto row = enterCode(*attacker, minister(1003 + i), guess);
        EXPECT_EQ(row.at("errormessage"), i < 10 ? wrongCode : tooManyFromDevice) << "attempt " << i + 1;
        EXPECT_EQ(row.at("ministercanvote"), "f");
    }
    EXPECT_EQ(ballots(minister(1014)), 0);

    // Another device with a role of its own is not held up; with the shared role every device is.
    auto other = connect(ownRoles() ? deviceConnInfo(m_db, addDevice(m_db, "other")) : m_db.clientConnInfo());
    EXPECT_EQ(enterCode(*other, minister(1013), codes[10])["ministercanvote"], ownRoles() ? "t" : "f");

    // A minute later the attacker's role may try again (the window is moved back, as a minute passing would).
    m_db.superQuery("UPDATE vote.check_in_rate SET window_start = window_start - interval '61 seconds'");
    EXPECT_EQ(enterCode(*attacker, minister(1014), codes[11])["ministercanvote"], "t");
}

} // namespace
