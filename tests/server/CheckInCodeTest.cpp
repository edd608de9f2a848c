// An election that requires check-in codes, attacked over real connections by someone holding a device's
// credentials: the file number alone, guessing one minister's code (with and without rolling guesses
// back), redeeming an honest minister's code while their code entry is between its halves, guessing so
// much that honest devices would be stopped, and probing who holds an unused code. Each attack is tried
// with the shared client role and from a second device with a role of its own, straight to the server and
// through PgBouncer in transaction mode (a pool per device, and one server login for every device).
#include "PgTestCluster.h"
#include "ServerTestConnection.h"
#include "VotingDevices.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

const std::string enterYourCode = "Please enter your check-in code.";
const std::string wrongCode = "That is not your check-in code. Please try again.";
const std::string voidCode = "Too many wrong check-in codes: your code no longer works. Please see an official.";
const std::string notCheckedIn = "You have not checked in for this vote. Please see an official.";

class CheckInCodeTest : public ::testing::TestWithParam<LoginsAndRoute> {
protected:
    void SetUp() override {
        usePoolerFor(std::get<Route>(GetParam()));
        if (std::get<Logins>(GetParam()) == Logins::OwnRoles) {
            m_victimLogin = deviceConnInfo(m_db, addDevice(m_db, "desk"));
            m_attackerLogin = deviceConnInfo(m_db, addDevice(m_db, "thief"));
        } else {
            m_victimLogin = m_attackerLogin = m_db.clientConnInfo();
        }
        if (pooled()) {
            m_victimLogin = PgTestCluster::shared().throughPooler(m_victimLogin);
            m_attackerLogin = PgTestCluster::shared().throughPooler(m_attackerLogin);
        }
        ASSERT_TRUE(m_official.ok()) << m_official.lastError();
        m_official.rows("SELECT vote_admin.close_voting(1)");
        m_official.rows("SELECT vote_admin.set_check_in(1, true)");
        m_official.rows("SELECT vote_admin.open_voting(1)");
    }

    bool pooled() const { return std::get<Route>(GetParam()) != Route::Direct; }
    static std::unique_ptr<ServerTestConnection> connect(const std::string& login) {
        return ServerTestConnection::openDevice(login);
    }
    std::string minister(int fileNumber) { return ministerId(m_db, fileNumber); }
    // Checks the minister in at the desk; their code.
    std::string checkIn(int fileNumber) {
        return m_official.lastRow("SELECT code FROM vote_admin.check_in(" + std::to_string(fileNumber) + ")")["code"];
    }
    // The device's statement for a minister and a code, as the client sends it (an empty code asks whether the
    // minister may type one).
    static ResultRow enterCode(ServerTestConnection& device, const std::string& minister, const std::string& code) {
        return device.lastRow("CALL vote.log_in_with_check_in_code(" + minister + ", '" + code + "')");
    }
    // The eligibility check, as the client sends it.
    static ResultRow eligibility(ServerTestConnection& device, const std::string& minister) {
        return device.lastRow("SELECT * FROM vote.can_minister_login_to_vote(" + minister + ")");
    }
    // A code of four digits that is not `code`.
    static std::string otherCode(const std::string& code, int n) {
        std::string other = std::to_string(1000 + n);
        return other == code ? std::to_string(9000 + n) : other;
    }
    std::string firstCandidate() {
        return m_db.superQuery("SELECT min(piid) AS c FROM vote.get_candidates_for_session()").at(0).at("c");
    }
    int ballots(const std::string& minister, const char* cast = "true OR true") {
        return std::stoi(m_db.superQuery("SELECT count(*) AS n FROM vote.ballot_record WHERE minister_id = " +
                                         minister + " AND (ballot_cast = " + cast + ")")
                             .at(0)
                             .at("n"));
    }
    int wrongAttempts(const std::string& minister) {
        return std::stoi(
            m_db.superQuery("SELECT wrong_attempts AS n FROM vote.check_in_code WHERE minister_id = " + minister)
                .at(0)
                .at("n"));
    }
    // The server's count of the last minute: "wrong_codes" or "questions".
    int counted(const std::string& what) {
        return std::stoi(m_db.superQuery("SELECT " + what + " AS n FROM vote.check_in_counts()").at(0).at("n"));
    }
    std::string books(const std::string& columns) {
        return m_official.lastRow("SELECT concat_ws(' ', " + columns + ") AS b FROM vote_admin.check_in_books(1)")["b"];
    }
    // The minister's visit from the code on: the code entry opens the ballot and the vote is cast.
    void votes(ServerTestConnection& device, const std::string& minister, const std::string& code) {
        const auto opened = enterCode(device, minister, code);
        ASSERT_EQ(opened.at("ministercanvote"), "t") << opened.at("errormessage");
        const auto cast = device.lastRow("SELECT * FROM vote.submit_vote(" + opened.at("ballotid") + ", '{" +
                                         firstCandidate() + "}')");
        EXPECT_EQ(cast.at("submitvote"), "t") << cast.at("errormessage");
    }

    TestDatabase m_db{/*withDemo=*/true};
    ServerTestConnection m_official{m_db.adminConnInfo()};
    std::string m_victimLogin;
    std::string m_attackerLogin;
};

INSTANTIATE_TEST_SUITE_P(Logins, CheckInCodeTest, allLoginsAndRoutes(),
                         [](const auto& info) { return loginsAndRouteName(info.param); });

TEST_P(CheckInCodeTest, theFileNumberAloneOpensNoBallotEvenForACheckedInMinister) {
    auto attacker = connect(m_attackerLogin);
    checkIn(1001);
    // Every minister of the register, as the client's statement asks for them: the client is told to ask for
    // a code by a column, not by the words.
    for (const auto& row : m_db.superQuery("SELECT id FROM fmindividual WHERE ministerfilenumber IS NOT NULL")) {
        const auto answer = eligibility(*attacker, row.at("id"));
        EXPECT_EQ(answer.at("ministercanvote"), "f");
        EXPECT_EQ(answer.at("entercheckincode"), "t");
        EXPECT_EQ(answer.at("errormessage"), enterYourCode);
    }
    EXPECT_EQ(m_db.superQuery("SELECT count(*) AS n FROM vote.ballot_record").at(0).at("n"), "0");
}

TEST_P(CheckInCodeTest, aCodeOpensTheBallotOnceAndOnlyForItsMinister) {
    auto device = connect(m_victimLogin);
    const std::string code = checkIn(1001);
    EXPECT_EQ(enterCode(*device, minister(1002), code)["errormessage"], notCheckedIn)
        << "a code belongs to its minister";
    const auto asked = enterCode(*device, minister(1001), "");
    EXPECT_EQ(asked.at("trycodeagain"), "t");
    EXPECT_EQ(asked.at("triesleft"), "3");
    EXPECT_EQ(asked.at("ministercanvote"), "f");

    const auto opened = enterCode(*device, minister(1001), code);
    EXPECT_EQ(opened.at("ministercanvote"), "t") << opened.at("errormessage");
    EXPECT_FALSE(opened.at("ballotid").empty());
    EXPECT_EQ(opened.at("trycodeagain"), "f");
    const auto cast =
        device->lastRow("SELECT * FROM vote.submit_vote(" + opened.at("ballotid") + ", '{" + firstCandidate() + "}')");
    EXPECT_EQ(cast.at("submitvote"), "t");

    // The used code is gone: neither it nor the file number opens anything again, and the minister is told
    // they have voted, as in an election without codes, whichever way the device asks.
    for (const std::string& again : {code, std::string()}) {
        const auto answer = enterCode(*device, minister(1001), again);
        EXPECT_EQ(answer.at("ministercanvote"), "f");
        EXPECT_EQ(answer.at("trycodeagain"), "f");
        EXPECT_EQ(answer.at("errormessage"), "You have already voted in this round.") << "code '" << again << "'";
    }
    const auto checked = eligibility(*device, minister(1001));
    EXPECT_EQ(checked.at("errormessage"), "You have already voted in this round.");
    EXPECT_EQ(checked.at("entercheckincode"), "f");
    EXPECT_EQ(ballots(minister(1001)), 1);
    EXPECT_EQ(m_db.superQuery("SELECT count(*) AS n FROM vote.check_in_code").at(0).at("n"), "0");
    EXPECT_EQ(books("checked_in, redeemed, outstanding"), "1 1 0");
}

TEST_P(CheckInCodeTest, guessingOneMinistersCodeVoidsItAfterThreeWrongCodes) {
    auto attacker = connect(m_attackerLogin);
    const std::string victim = minister(1002);
    const std::string code = checkIn(1002);

    // A device can neither open a transaction nor call either half of the code entry on its own: the guard on
    // device logins refuses each before it runs.
    EXPECT_TRUE(attacker->refused("BEGIN; CALL vote.log_in_with_check_in_code(" + victim + ", '" + code + "')"))
        << attacker->lastError();
    EXPECT_FALSE(attacker->query("CALL vote.log_in_with_check_in_code(" + victim + ", '" + code + "'); SELECT 1/0"));
    EXPECT_TRUE(attacker->refused("SELECT * FROM vote.offer_check_in_code(" + victim + ", '" + code + "')"))
        << attacker->lastError();
    EXPECT_TRUE(attacker->refused("SELECT * FROM vote.redeem_check_in_code(" + victim + ")")) << attacker->lastError();
    EXPECT_EQ(wrongAttempts(victim), 0);

    // Beneath that guard, as the devices' role itself, guesses that could be rolled back with their count tell
    // nothing either: the code entry cannot run inside a transaction, and the comparison refuses an offer made
    // in its own transaction, even with the offer's own token.
    const auto beneath = ServerTestConnection::actingAs(m_db.superConnInfo(), "velto_admin");
    EXPECT_FALSE(beneath->query("BEGIN; CALL vote.log_in_with_check_in_code(" + victim + ", '" + code + "')"));
    EXPECT_EQ(beneath->lastSqlState(), "2D000") << beneath->lastError();
    beneath->query("ROLLBACK");
    for (int n = 0; n < 5; ++n) {
        const std::string guess = n == 4 ? code : otherCode(code, n);
        const auto row =
            beneath->lastRow("BEGIN; SELECT * FROM vote.redeem_check_in_code(" + victim +
                             ", (SELECT token FROM vote.offer_check_in_code(" + victim + ", '" + guess + "')))");
        beneath->query("ROLLBACK");
        EXPECT_EQ(row.at("errormessage"), notCheckedIn) << guess;
        EXPECT_EQ(row.at("ministercanvote"), "f") << guess;
    }
    EXPECT_EQ(wrongAttempts(victim), 0) << "everything rolled back";
    // An offer committed on its own, compared in a transaction rolled back again and again: the same guess
    // compared each time, and it stays counted.
    const std::string token =
        beneath->lastRow("SELECT token FROM vote.offer_check_in_code(" + victim + ", '" + otherCode(code, 5) + "')")
            .at("token");
    for (int n = 0; n < 2; ++n) {
        const auto row =
            beneath->lastRow("BEGIN; SELECT * FROM vote.redeem_check_in_code(" + victim + ", '" + token + "')");
        beneath->query("ROLLBACK");
        EXPECT_EQ(row.at("errormessage"), wrongCode);
        EXPECT_EQ(row.at("triesleft"), "2");
    }

    // Two more wrong codes through the device's statement: the third wrong one voids the code.
    const auto second = enterCode(*attacker, victim, otherCode(code, 6));
    EXPECT_EQ(second.at("errormessage"), wrongCode);
    EXPECT_EQ(second.at("trycodeagain"), "t");
    EXPECT_EQ(second.at("triesleft"), "1");
    const auto third = enterCode(*attacker, victim, otherCode(code, 7));
    EXPECT_EQ(third.at("errormessage"), voidCode);
    EXPECT_EQ(third.at("trycodeagain"), "f");

    // Now not even the minister's own code opens the ballot: a new check-in is needed.
    auto minister = connect(m_victimLogin);
    EXPECT_EQ(enterCode(*minister, victim, code)["errormessage"], voidCode);
    EXPECT_EQ(enterCode(*minister, victim, "")["errormessage"], voidCode) << "and the minister learns it first";
    EXPECT_EQ(ballots(victim), 0);
    EXPECT_EQ(books("checked_in, voided, outstanding"), "1 1 0");
    votes(*minister, victim, checkIn(1002));
}

// A minister's code entry has recorded its offer and committed, and is about to compare it: another
// connection, of the same login role or not, asks for the comparison first.
TEST_P(CheckInCodeTest, aCodeOnItsWayCannotBeRedeemedByAnotherConnection) {
    // A device cannot call either half of the code entry on its own: the guard on device logins refuses it.
    auto device = connect(m_attackerLogin);
    EXPECT_TRUE(device->refused("SELECT token FROM vote.offer_check_in_code(" + minister(1010) + ", '1234')"))
        << device->lastError();
    EXPECT_TRUE(device->refused("SELECT * FROM vote.redeem_check_in_code(" + minister(1010) + ")"))
        << device->lastError();
    // Beneath the guard, as the devices' role on two connections (a code entry between its halves, and another
    // connection of the same login), the offer's token is what ties a comparison to its offer.
    auto victim = ServerTestConnection::actingAs(m_db.superConnInfo(), "velto_admin");
    auto attacker = ServerTestConnection::actingAs(m_db.superConnInfo(), "velto_admin");
    const std::string othersToken =
        attacker->lastRow("SELECT token FROM vote.offer_check_in_code(" + minister(1010) + ", '1234')").at("token");
    // Without the token, with a made-up one, and with another offer's token: each is a redemption without its
    // offer, answered as for a minister who has not checked in, and counted as a wrong code. One minister each,
    // since two more wrong codes would void a code that has an offer on its way.
    const std::vector<std::string> tokens = {"", std::string(64, 'a'), othersToken};
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const int fileNumber = 1001 + static_cast<int>(i);
        const std::string id = minister(fileNumber);
        const std::string code = checkIn(fileNumber);
        const auto offer = victim->lastRow("SELECT * FROM vote.offer_check_in_code(" + id + ", '" + code + "')");
        ASSERT_EQ(offer.at("errormessage"), "");
        ASSERT_EQ(offer.at("token").size(), 64u);

        const std::string attempt = "SELECT * FROM vote.redeem_check_in_code(" + id +
                                    (tokens[i].empty() ? std::string() : ", '" + tokens[i] + "'") + ")";
        const auto answer = attacker->lastRow(attempt);
        EXPECT_EQ(answer.at("ministercanvote"), "f") << attempt;
        EXPECT_EQ(answer.at("ballotid"), "") << attempt;
        EXPECT_EQ(answer.at("errormessage"), notCheckedIn) << attempt;
        EXPECT_EQ(answer.at("trycodeagain"), "f") << attempt;
        EXPECT_EQ(wrongAttempts(id), 2) << "the offer on its way and the attempt: " << attempt;
        EXPECT_EQ(ballots(id), 0);

        // The minister's own comparison, with its token, goes ahead, and the vote is cast from their device.
        const std::string redeem = "SELECT * FROM vote.redeem_check_in_code(" + id + ", '" + offer.at("token") + "')";
        const auto opened = victim->lastRow(redeem);
        ASSERT_EQ(opened.at("ministercanvote"), "t") << opened.at("errormessage");
        EXPECT_EQ(
            victim
                ->lastRow("SELECT * FROM vote.submit_vote(" + opened.at("ballotid") + ", '{" + firstCandidate() + "}')")
                .at("submitvote"),
            "t");
        EXPECT_EQ(ballots(id, "true"), 1);
        EXPECT_EQ(victim->lastRow(redeem).at("errormessage"), notCheckedIn) << "a token works once";
    }
}

// Wrong codes are limited per minister and over the whole server, never per login role: one device sweeping
// wrong codes over many ministers never stops another minister's right code, on its own login or any other.
TEST_P(CheckInCodeTest, wrongCodesOverManyMinistersNeverStopAnotherMinistersRightCode) {
    auto attacker = connect(m_attackerLogin);
    auto honest = connect(m_victimLogin);
    std::vector<std::string> codes;
    for (int fileNumber = 1003; fileNumber <= 1022; ++fileNumber) {
        codes.push_back(checkIn(fileNumber));
    }
    // Two wrong codes for each of sixteen ministers: thirty-two, past the server's thirty a minute. Every
    // code that has had a try left keeps it until then.
    for (int i = 0; i < 16; ++i) {
        for (int n = 0; n < 2; ++n) {
            const auto row = enterCode(*attacker, minister(1003 + i), otherCode(codes[i], n));
            const bool wary = 2 * i + n >= 30;
            EXPECT_EQ(row.at("errormessage"), wary ? voidCode : wrongCode) << "wrong code " << 2 * i + n + 1;
        }
    }
    EXPECT_EQ(counted("wrong_codes"), 32);
    // Right codes still open their ballots: at another device, and at the attacker's own device (a minister
    // who comes to it next).
    votes(*honest, minister(1019), codes[16]);
    votes(*attacker, minister(1020), codes[17]);
    // While the server is wary, a minister is told they have one try, and the first wrong code voids the code.
    EXPECT_EQ(enterCode(*honest, minister(1021), "").at("triesleft"), "1");
    EXPECT_EQ(enterCode(*attacker, minister(1021), otherCode(codes[18], 0)).at("errormessage"), voidCode);
    votes(*honest, minister(1022), codes[19]);

    // A minute later the server counts afresh (the offers are moved back, as a minute passing would).
    m_db.superQuery("UPDATE vote.check_in_offer SET made = made - interval '61 seconds'");
    EXPECT_EQ(counted("wrong_codes"), 0);
    const std::string fresh = checkIn(1021);
    EXPECT_EQ(enterCode(*attacker, minister(1021), otherCode(fresh, 0)).at("errormessage"), wrongCode);
    votes(*honest, minister(1021), fresh);
}

// Whether a minister holds an unused code is told only by a committed, counted step: every statement a
// device can send without one answers a holder and a minister without a code alike.
TEST_P(CheckInCodeTest, whoHoldsAnUnusedCodeIsToldOnlyAtACount) {
    auto attacker = connect(m_attackerLogin);
    const std::string holder = minister(1005);
    const std::string other = minister(1006);
    const std::string code = checkIn(1005);
    const std::vector<std::string> probes = {
        "SELECT * FROM vote.can_minister_login_to_vote(%)",
        "BEGIN; SELECT errormessage, token IS NOT NULL AS token FROM vote.offer_check_in_code(%, '1234')",
        "BEGIN; SELECT * FROM vote.redeem_check_in_code(%, (SELECT token FROM vote.offer_check_in_code(%, '')))",
        "BEGIN; SELECT * FROM vote.redeem_check_in_code(%, (SELECT token FROM vote.offer_check_in_code(%, '1234')))",
        "SELECT * FROM vote.redeem_check_in_code(%)",
    };
    // The client's own statement (the first) from the device; the others the guard on device logins refuses a
    // device, so they are asked beneath it, as the devices' role itself.
    const auto beneath = ServerTestConnection::actingAs(m_db.superConnInfo(), "velto_admin");
    const auto probe = [&](std::string sql, const std::string& who) {
        for (auto at = sql.find('%'); at != std::string::npos; at = sql.find('%')) {
            sql.replace(at, 1, who);
        }
        if (sql == "SELECT * FROM vote.can_minister_login_to_vote(" + who + ")") {
            return attacker->lastRow(sql);
        }
        EXPECT_TRUE(attacker->refused(sql)) << sql << ": " << attacker->lastError();
        const auto row = beneath->lastRow(sql);
        beneath->query("ROLLBACK");
        return row;
    };
    for (const auto& sql : probes) {
        EXPECT_EQ(probe(sql, holder), probe(sql, other)) << sql;
    }
    EXPECT_EQ(counted("questions"), 0);

    // The code entry's question tells, and counts: once too many have been asked in a minute, it answers
    // every minister alike.
    EXPECT_EQ(enterCode(*attacker, holder, "").at("trycodeagain"), "t");
    EXPECT_EQ(enterCode(*attacker, other, "").at("errormessage"), notCheckedIn);
    EXPECT_EQ(counted("questions"), 2);
    for (int n = 2; n < 60; ++n) {
        enterCode(*attacker, other, "");
    }
    EXPECT_EQ(enterCode(*attacker, other, ""), enterCode(*attacker, holder, ""));
    EXPECT_EQ(enterCode(*attacker, other, "").at("errormessage"), enterYourCode);

    // The probes cost the holder one count (the redemption without its offer), and nothing more: their visit
    // goes ahead.
    EXPECT_EQ(wrongAttempts(holder), 1);
    auto honest = connect(m_victimLogin);
    votes(*honest, holder, code);
}

} // namespace
