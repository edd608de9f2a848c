// A device's credentials in the wrong hands: someone holding the client password (or a lost device's own
// role) connects as a device and tries what an attacker would. Each attack is tried with the shared
// client role (every device the same login) and from a second device with a role of its own, straight to
// the server and through PgBouncer in transaction mode (as a larger site runs it): logging in to the server
// as each device, or as one role for all devices (then the server cannot tell the devices apart, and a
// device's own role counts, on the server, as the shared client role does).
#include "Minister.h"
#include "PgTestCluster.h"
#include "ServerTestConnection.h"
#include "VotingDevices.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

std::string joined(const std::vector<std::string>& ids) {
    std::string text;
    for (const auto& id : ids) {
        text += (text.empty() ? "" : ",") + id;
    }
    return "'{" + text + "}'";
}

class DeviceCredentialTest : public ::testing::TestWithParam<LoginsAndRoute> {
protected:
    void SetUp() override {
        usePoolerFor(std::get<Route>(GetParam()));
        if (ownRoles()) {
            m_victimLogin = deviceConnInfo(m_db, addDevice(m_db, "victim"));
            m_attackerLogin = deviceConnInfo(m_db, addDevice(m_db, "thief"));
        } else {
            m_victimLogin = m_attackerLogin = m_db.clientConnInfo();
        }
        if (pooled()) {
            m_victimLogin = PgTestCluster::shared().throughPooler(m_victimLogin);
            m_attackerLogin = PgTestCluster::shared().throughPooler(m_attackerLogin);
        }
        for (const auto& row : m_db.superQuery("SELECT piid FROM vote.get_candidates_for_session() ORDER BY piid")) {
            m_candidates.push_back(row.at("piid"));
        }
        m_session = m_db.superQuery("SELECT id FROM vote.voting_session WHERE is_current").at(0).at("id");
    }

    static std::unique_ptr<ServerTestConnection> connect(const std::string& login) {
        return ServerTestConnection::openDevice(login);
    }
    std::string minister(int fileNumber) { return ministerId(m_db, fileNumber); }
    static std::string openBallot(ServerTestConnection& device, const std::string& minister) {
        auto row = device.lastRow("SELECT * FROM vote.can_minister_login_to_vote(" + minister + ")");
        EXPECT_EQ(row["ministercanvote"], "t") << row["errormessage"];
        return row["ballotid"];
    }
    static ResultRow submit(ServerTestConnection& device, const std::string& key, const std::vector<std::string>& ids) {
        auto rows = device.query("SELECT * FROM vote.submit_vote(" + key + ", " + joined(ids) + ")");
        return rows && !rows->empty() ? rows->back() : ResultRow{{"error", device.lastError()}};
    }
    int votesFor(const std::string& candidate) {
        return std::stoi(
            m_db.superQuery("SELECT sum(votes) AS votes FROM vote.candidate_tally WHERE candidate_id = " + candidate)
                .at(0)
                .at("votes"));
    }
    bool ownRoles() const { return std::get<Logins>(GetParam()) == Logins::OwnRoles; }
    bool pooled() const { return std::get<Route>(GetParam()) != Route::Direct; }
    // Whether the server sees each device under its own role.
    bool serverTellsDevicesApart() const { return ownRoles() && std::get<Route>(GetParam()) != Route::PooledOneLogin; }

    TestDatabase m_db{/*withDemo=*/true};
    std::string m_victimLogin;
    std::string m_attackerLogin;
    std::vector<std::string> m_candidates;
    std::string m_session;
};

INSTANTIATE_TEST_SUITE_P(Logins, DeviceCredentialTest, allLoginsAndRoutes(),
                         [](const auto& info) { return loginsAndRouteName(info.param); });

TEST_P(DeviceCredentialTest, noStatementListsTheKeyAnotherDeviceHolds) {
    auto victim = connect(m_victimLogin);
    auto attacker = connect(m_attackerLogin);
    const std::string key = openBallot(*victim, minister(1001));
    for (const char* listing : {"SELECT id FROM vote.ballot", "SELECT id FROM vote.own_open_ballots()"}) {
        for (const auto& row : attacker->rows(listing)) {
            EXPECT_NE(row.at("id"), key) << listing;
        }
    }
    EXPECT_FALSE(attacker->query("SELECT id FROM vote.ballot_record")) << "the table itself is out of reach";
}

TEST_P(DeviceCredentialTest, theEligibilityCheckNeverHandsOverTheKeyADeviceHolds) {
    auto victim = connect(m_victimLogin);
    auto attacker = connect(m_attackerLogin);
    const std::string held = openBallot(*victim, minister(1001));
    const std::string handed = openBallot(*attacker, minister(1001));
    EXPECT_NE(handed, held);
}

TEST_P(DeviceCredentialTest, aBallotIsCastOnlyByTheDeviceItWasHandedTo) {
    auto victim = connect(m_victimLogin);
    auto attacker = connect(m_attackerLogin);
    const std::string key = openBallot(*victim, minister(1001));
    const std::string stolenChoice = m_candidates[0];
    // Every key the attacker can list, cast with the attacker's choice.
    for (const auto& row : attacker->rows("SELECT id FROM vote.ballot")) {
        submit(*attacker, row.at("id"), {stolenChoice});
    }
    if (serverTellsDevicesApart()) {
        // Even the very key (read off the victim device's log, say) is no ballot to another device.
        EXPECT_EQ(submit(*attacker, key, {stolenChoice})["errormessage"],
                  "This ballot is not valid. Please log in again.");
    }
    EXPECT_EQ(submit(*victim, key, {m_candidates[1]})["submitvote"], "t");
    EXPECT_EQ(votesFor(stolenChoice), 0);
    EXPECT_EQ(votesFor(m_candidates[1]), 1);
}

// After the minister has cast, asking whether some choice was theirs gets one and the same answer for
// every guess, from the key the attacker was handed earlier and, from another device, the victim's own.
TEST_P(DeviceCredentialTest, noAnswerTellsWhichCandidatesAMinisterChose) {
    auto victim = connect(m_victimLogin);
    auto attacker = connect(m_attackerLogin);
    const std::string earlier = openBallot(*attacker, minister(1001));
    const std::string key = openBallot(*victim, minister(1001));
    const std::vector<std::string> choice{m_candidates[1], m_candidates[3]};
    ASSERT_EQ(submit(*victim, key, choice)["submitvote"], "t");

    std::vector<std::string> keys{earlier};
    if (serverTellsDevicesApart()) {
        keys.push_back(key);
    }
    for (const auto& tried : keys) {
        std::set<std::string> answers;
        for (std::size_t a = 0; a < 5; ++a) {
            for (std::size_t b = a + 1; b < 5; ++b) {
                const auto row = submit(*attacker, tried, {m_candidates[a], m_candidates[b]});
                answers.insert(row.at("submitvote") + "|" + row.at("errormessage"));
            }
        }
        EXPECT_EQ(answers, std::set<std::string>{"f|This ballot is not valid. Please log in again."}) << tried;
    }
    EXPECT_EQ(votesFor(m_candidates[1]), 1);
    // Nor does the stored ballot keep the key that would let anyone test a guess against it later.
    EXPECT_EQ(m_db.superQuery("SELECT count(*) AS n FROM vote.ballot_record WHERE id = " + key).at(0).at("n"), "0");
}

TEST_P(DeviceCredentialTest, aMassDeletionLeavesOtherDevicesBallotsOpen) {
    auto victim = connect(m_victimLogin);
    auto attacker = connect(m_attackerLogin);
    const std::string key = openBallot(*victim, minister(1001));
    attacker->rows("DELETE FROM vote.ballot");
    // Where the server cannot tell the devices apart, the key is the ballot's one credential: whoever holds it
    // may cast the ballot, and so may end it too (see the shared login's deletion in MinisterTest).
    if (serverTellsDevicesApart()) {
        attacker->rows("DELETE FROM vote.ballot WHERE id = " + key + " AND ballot_cast=false");
    }
    EXPECT_EQ(submit(*victim, key, {m_candidates[2]})["submitvote"], "t");
}

// A minister who leaves (Logout, the idle reset, a refused cast) ends the ballot with the client's deletion by
// its key, through every route and login: the server then counts it abandoned, not still open, and the key
// opens nothing any more. For a login that devices share, a deletion that names the key inside a longer
// statement ends nothing: only the client's own statement does.
TEST_P(DeviceCredentialTest, theDeletionByKeyEndsTheBallotForEveryLogin) {
    auto victim = connect(m_victimLogin);
    const std::string key = openBallot(*victim, minister(1001));
    // (A device the server tells apart sees its own ballots however it asks.)
    if (!serverTellsDevicesApart()) {
        victim->rows("SELECT count(*) FROM vote.ballot WHERE ballot_cast = false; DELETE FROM vote.ballot WHERE id = " +
                     key + " AND ballot_cast=false");
        EXPECT_EQ(m_db.superQuery("SELECT count(*) AS n FROM " + storedBallot(key)).at(0).at("n"), "1")
            << "a deletion inside a longer statement";
    }
    victim->rows("DELETE FROM vote.ballot WHERE id = " + key + " AND ballot_cast=false");
    EXPECT_EQ(m_db.superQuery("SELECT count(*) AS n FROM " + storedBallot(key)).at(0).at("n"), "0");
    EXPECT_EQ(submit(*victim, key, {m_candidates[0]})["errormessage"],
              "This ballot is not valid. Please log in again.");
    auto official = connect(m_db.adminConnInfo());
    EXPECT_EQ(official->lastRow("SELECT abandoned, still_open FROM vote_admin.round_books(" + m_session + ")"),
              (ResultRow{{"abandoned", "1"}, {"still_open", "0"}}));
}

// The ballot key as a device's journal might hold it (and an attacker who holds the client password): the cast
// ballot's replay receipt is keyed with the seal of the device's own statement, which no log holds, so no
// resend with a guess of the choices is told apart from another, the true choices included.
TEST_P(DeviceCredentialTest, aKeyReadOffAJournalDoesNotTellTheChoicesOfItsCastBallot) {
    auto victim = connect(m_victimLogin);
    auto attacker = connect(m_attackerLogin);
    const std::string key = openBallot(*victim, minister(1001));
    const std::int32_t allowance =
        std::stoi(victim->lastRow("SELECT * FROM vote.get_current_session()")["pitotalallowed"]);
    std::vector<std::int32_t> chosen{std::stoi(m_candidates[1]), std::stoi(m_candidates[3])};
    const std::string cast = Minister::submissionStatement(key, chosen, allowance, Minister::newSeal());
    ASSERT_EQ(victim->lastRow(cast)["submitvote"], "t");
    // The device's own resend (its answer lost) is still told its vote counted.
    EXPECT_EQ(victim->lastRow(cast)["submitvote"], "t");

    std::set<std::string> answers;
    for (std::size_t a = 0; a < 5; ++a) {
        for (std::size_t b = a + 1; b < 5; ++b) {
            const std::vector<std::int32_t> guess{std::stoi(m_candidates[a]), std::stoi(m_candidates[b])};
            // As the client writes it (with a seal of the attacker's own, or none), and as a bare list.
            for (const std::string& seal : {Minister::newSeal(), std::string()}) {
                const auto row = attacker->lastRow(Minister::submissionStatement(key, guess, allowance, seal));
                answers.insert(row.at("submitvote") + "|" + row.at("errormessage"));
            }
            const auto row = submit(*attacker, key, {m_candidates[a], m_candidates[b]});
            answers.insert(row.at("submitvote") + "|" + row.at("errormessage"));
        }
    }
    EXPECT_EQ(answers,
              std::set<std::string>{serverTellsDevicesApart() ? "f|This ballot is not valid. Please log in again."
                                                              : "f|You have already voted in this round."});
    EXPECT_EQ(votesFor(m_candidates[1]), 1);
    EXPECT_EQ(votesFor(m_candidates[3]), 1);
}

// Sessions of the shared login that cast ballots in open transactions and sit hold every shard of the counters. An
// honest cast is then told at once to cast again (no wait into the lock timeout, no SQL error, its ballot still open);
// the officials see every holder marked, end them all with one call, and the cast sent again counts.
TEST_P(DeviceCredentialTest, sessionsHoldingEveryShardDoNotMakeAnHonestCastFail) {
    if (pooled()) {
        GTEST_SKIP() << "each held cast pins one of the pool's few server connections; the holders are the server's";
    }
    const int shards = std::stoi(m_db.superQuery("SELECT vote.tally_shard_count() AS n").at(0).at("n"));
    std::vector<std::unique_ptr<ServerTestConnection>> holders;
    std::set<std::string> holderPids;
    for (int i = 0; i < shards; ++i) {
        // With the client password: a device's own role may hold only two connections.
        holders.push_back(connect(m_db.clientConnInfo()));
        auto& holder = *holders.back();
        holderPids.insert(holder.lastRow("SELECT pg_backend_pid() AS p")["p"]);
        const std::string key = openBallot(holder, minister(1010 + i));
        holder.rows("BEGIN");
        ASSERT_EQ(submit(holder, key, {m_candidates[0]})["submitvote"], "t") << "holder " << i;
    }

    auto victim = connect(m_victimLogin);
    const std::string victimPid = victim->lastRow("SELECT pg_backend_pid() AS p")["p"];
    const std::string key = openBallot(*victim, minister(1001));
    const std::string cast = Minister::submissionStatement(key, {std::stoi(m_candidates[2])}, 5, Minister::newSeal());
    const auto busy = victim->query(cast);
    ASSERT_TRUE(busy && !busy->empty()) << victim->lastError();
    EXPECT_EQ(busy->back(),
              (ResultRow{{"submitvote", ""},
                         {"errormessage", "Many ballots are being cast at this moment. Please cast yours again."}}));
    EXPECT_EQ(m_db.superQuery("SELECT ballot_cast FROM " + storedBallot(key)).at(0).at("ballot_cast"), "f");

    auto official = connect(m_db.adminConnInfo());
    std::set<std::string> marked;
    for (const auto& row : official->rows("SELECT pid, holds_shard FROM vote_admin.device_sessions()")) {
        if (row.at("holds_shard") == "t") {
            marked.insert(row.at("pid"));
        }
    }
    EXPECT_EQ(marked, holderPids) << "every holder marked, the victim (" << victimPid << ") not";
    EXPECT_EQ(official->lastRow("SELECT vote_admin.end_shard_holders() AS n")["n"], std::to_string(shards));

    EXPECT_EQ(victim->lastRow(cast)["submitvote"], "t");
    EXPECT_EQ(votesFor(m_candidates[2]), 1);
    EXPECT_EQ(votesFor(m_candidates[0]), 0) << "the held casts were rolled back with their sessions";
}

// While the attacker holds the strongest lock it can take, and keeps its transaction open, devices log
// in and vote and the officials close the vote as usual.
TEST_P(DeviceCredentialTest, noLockTheClientMayTakeHoldsUpVotingOrClosing) {
    auto attacker = connect(m_attackerLogin);
    for (const char* table : {"vote.ballot_record", "vote.candidate_tally", "vote.voting_session", "vote.voter",
                              "public.fmindividual", "vote.device"}) {
        attacker->rows("BEGIN");
        EXPECT_FALSE(attacker->query(std::string("LOCK TABLE ") + table + " IN ACCESS SHARE MODE")) << table;
        EXPECT_EQ(attacker->lastSqlState(), "42501") << table << ": " << attacker->lastError();
        attacker->rows("ROLLBACK");
    }
    attacker->rows("BEGIN");
    attacker->rows("LOCK TABLE vote.ballot IN ACCESS EXCLUSIVE MODE"); // the view: nothing stands behind it

    auto victim = connect(m_victimLogin);
    EXPECT_EQ(victim->lastRow("SELECT ID FROM fmIndividual WHERE ministerfilenumber = 1002")["id"], minister(1002));
    EXPECT_EQ(victim->lastRow("SELECT * FROM vote.get_current_session()")["votingopen"], "t");
    EXPECT_EQ(
        victim->rows("SELECT pcfullindividualname AS name, piid AS id FROM vote.get_candidates_for_session()").size(),
        m_candidates.size());
    const std::string key = openBallot(*victim, minister(1002));
    EXPECT_EQ(submit(*victim, key, {m_candidates[0]})["submitvote"], "t");

    auto official = connect(m_db.adminConnInfo());
    EXPECT_TRUE(official->query("SELECT vote_admin.close_voting(" + m_session + ")")) << official->lastError();
    attacker->rows("COMMIT");
}

// A refused submission and a deletion left in an open transaction hold nobody up, and the server ends
// the idle transaction itself.
TEST_P(DeviceCredentialTest, aTransactionLeftOpenStallsNobodyAndIsEndedByTheServer) {
    if (pooled()) {
        GTEST_SKIP() << "follows one server session across statements, which a transaction pooler does not keep";
    }
    auto attacker = connect(m_attackerLogin);
    // The installed idle limit is 30 s; the attacker's session gets 4 s so that the test need not wait
    // so long, while the others give up on any wait after 1 s, well before the server steps in.
    attacker->rows("SET idle_in_transaction_session_timeout = '4s'");
    const std::string pid = attacker->lastRow("SELECT pg_backend_pid() AS pid")["pid"];
    const std::string own = openBallot(*attacker, minister(1003));
    attacker->rows("BEGIN");
    // Refused only after the ballot and the session were looked at (a candidate not standing).
    EXPECT_EQ(submit(*attacker, own, {"999999"})["submitvote"], "f");
    attacker->rows("DELETE FROM vote.ballot WHERE id = " + own + " AND ballot_cast=false");

    auto victim = connect(m_victimLogin);
    auto official = connect(m_db.adminConnInfo());
    for (auto* other : {victim.get(), official.get()}) {
        other->rows("SET statement_timeout = '1s'");
    }
    const std::string key = openBallot(*victim, minister(1004));
    EXPECT_EQ(submit(*victim, key, {m_candidates[1]})["submitvote"], "t");
    EXPECT_TRUE(official->query("SELECT vote_admin.close_voting(" + m_session + ")")) << official->lastError();

    // Bounded wait for the server to end the idle transaction's session.
    bool ended = false;
    for (int i = 0; i < 200 && !ended; ++i) {
        ended = m_db.superQuery("SELECT count(*) AS n FROM pg_stat_activity WHERE pid = " + pid).at(0).at("n") == "0";
        if (!ended) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    EXPECT_TRUE(ended) << "the server did not end the open transaction";
}

// What a submission reads and writes, as the statistics every role may read count them, is the same
// whatever the ballot chose: two elections that differ only in one ballot's choices look alike.
TEST_P(DeviceCredentialTest, theStatisticsDoNotTellOneChoiceFromAnother) {
    if (pooled()) {
        GTEST_SKIP() << "the counts are the server's; the route to it changes none of them";
    }
    const auto observe = [this](const std::vector<int>& positions) {
        TestDatabase election(/*withDemo=*/true);
        std::string login = election.clientConnInfo();
        if (ownRoles()) {
            login = deviceConnInfo(election, addDevice(election, "stats"));
        }
        std::vector<std::string> candidates;
        for (const auto& row :
             election.superQuery("SELECT piid FROM vote.get_candidates_for_session() ORDER BY piid")) {
            candidates.push_back(row.at("piid"));
        }
        std::vector<std::string> chosen;
        for (int p : positions) {
            chosen.push_back(candidates.at(static_cast<std::size_t>(p)));
        }
        {
            ServerTestConnection device(login);
            const std::string id = device.lastRow("SELECT ID FROM fmIndividual WHERE ministerfilenumber = 1005")["id"];
            const std::string key = openBallot(device, id);
            EXPECT_EQ(submit(device, key, chosen)["submitvote"], "t");
        } // the device's backend reports its counts when it ends
        const std::string counts =
            "SELECT string_agg(format('%s %s %s %s %s %s %s %s', relname, seq_scan, seq_tup_read, idx_scan, "
            "idx_tup_fetch, n_tup_ins, n_tup_upd, n_tup_del), '; ' ORDER BY relname) AS t "
            "FROM pg_stat_user_tables WHERE schemaname = 'vote'";
        const std::string indexCounts =
            "SELECT string_agg(format('%s %s %s %s', indexrelname, idx_scan, idx_tup_read, idx_tup_fetch), '; ' "
            "ORDER BY indexrelname) AS t FROM pg_stat_user_indexes WHERE schemaname = 'vote'";
        ServerTestConnection reader(login);
        std::string seen;
        for (int i = 0; i < 200; ++i) { // bounded wait until the ended backend's counts have arrived
            reader.rows("SELECT pg_stat_clear_snapshot()");
            seen = reader.lastRow(counts)["t"];
            if (seen.find("candidate_tally") != std::string::npos &&
                reader.lastRow(
                    "SELECT n_tup_upd FROM pg_stat_user_tables WHERE relname = 'candidate_tally'")["n_tup_upd"] ==
                    std::to_string(candidates.size())) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return seen + " | " + reader.lastRow(indexCounts)["t"];
    };
    const std::string first = observe({0});
    const std::string other = observe({35, 36, 37, 38, 39});
    EXPECT_NE(first.find("candidate_tally"), std::string::npos) << first;
    EXPECT_EQ(first, other);
}

// Enough connections of the client role are refused before the officials are locked out.
TEST(DeviceConnectionLimit, theClientRoleLeavesConnectionsForTheOfficials) {
    TestDatabase db(/*withDemo=*/true);
    std::vector<std::unique_ptr<ServerTestConnection>> flood;
    std::string refusal;
    for (int i = 0; i < 400 && refusal.empty(); ++i) {
        flood.push_back(std::make_unique<ServerTestConnection>(db.clientConnInfo()));
        if (!flood.back()->ok()) {
            refusal = flood.back()->lastError();
        }
    }
    EXPECT_NE(refusal.find("too many connections for role \"velto_admin\""), std::string::npos) << refusal;
    ServerTestConnection official(db.adminConnInfo());
    EXPECT_TRUE(official.ok()) << official.lastError();

    // A device's own role has a small limit of its own, so one lost device cannot take the rest.
    const auto device = addDevice(db, "limit");
    std::vector<std::unique_ptr<ServerTestConnection>> own;
    for (int i = 0; i < 3; ++i) {
        own.push_back(std::make_unique<ServerTestConnection>(deviceConnInfo(db, device)));
    }
    EXPECT_TRUE(own[0]->ok() && own[1]->ok()) << own[0]->lastError() << own[1]->lastError();
    EXPECT_FALSE(own[2]->ok());
}

// Officials see every device's session, which one holds others up, and end it; a revoked device can no
// longer log in and its open ballots are gone.
TEST(DeviceOfficials, listEndAndRevokeADevice) {
    TestDatabase db(/*withDemo=*/true);
    const auto device = addDevice(db, "lost");
    ServerTestConnection official(db.adminConnInfo());
    ServerTestConnection lost(deviceConnInfo(db, device));
    ASSERT_TRUE(lost.ok()) << lost.lastError();
    const std::string pid = lost.lastRow("SELECT pg_backend_pid() AS pid")["pid"];
    const std::string minister =
        db.superQuery("SELECT id FROM fmindividual WHERE ministerfilenumber = 1006").at(0).at("id");
    const std::string key = lost.lastRow("SELECT * FROM vote.can_minister_login_to_vote(" + minister + ")")["ballotid"];

    const auto sessions = official.rows("SELECT pid, device, blocking_others FROM vote_admin.device_sessions()");
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].at("pid"), pid);
    EXPECT_EQ(sessions[0].at("device"), device.name);
    EXPECT_EQ(sessions[0].at("blocking_others"), "f");
    EXPECT_FALSE(official.query("SELECT vote_admin.end_device_session(pg_backend_pid())"))
        << "an official's own session is no device's";

    EXPECT_EQ(official.lastRow("SELECT vote_admin.revoke_device('" + device.name + "') AS ended")["ended"], "1");
    EXPECT_FALSE(lost.query("SELECT 1")) << "the lost device's session was ended";
    ServerTestConnection again(deviceConnInfo(db, device));
    EXPECT_FALSE(again.ok()) << "a revoked device cannot log in";
    EXPECT_EQ(db.superQuery("SELECT count(*) AS n FROM " + storedBallot(key)).at(0).at("n"), "0");
    const auto listed =
        official.lastRow("SELECT * FROM vote_admin.list_devices() WHERE device = '" + device.name + "'");
    EXPECT_EQ(listed.at("can_log_in"), "f");
    EXPECT_FALSE(listed.at("revoked").empty());
}

} // namespace
