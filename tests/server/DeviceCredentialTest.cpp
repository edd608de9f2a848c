// A device's credentials in the wrong hands: someone holding the client password (or a lost device's own
// role) connects as a device and tries what an attacker would. Each attack is tried with the shared
// client role (every device the same login) and from a second device with a role of its own, straight to
// the server and through PgBouncer in transaction mode (as a larger site runs it): logging in to the server
// as each device, or as one role for all devices (then the server cannot tell the devices apart, and a
// device's own role counts, on the server, as the shared client role does).
#include "CandidateList.h"
#include "HeldTransaction.h"
#include "JOVVotingSession.h"
#include "Minister.h"
#include "PgTestCluster.h"
#include "ServerTestConnection.h"
#include "VotingDevices.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <chrono>
#include <functional>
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
            const DeviceRole thief = addDevice(m_db, "thief");
            m_attackerRole = thief.name;
            m_attackerLogin = deviceConnInfo(m_db, thief);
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
    // The login role the server sees the attacker's statements under.
    std::string attackerServerRole() const {
        return std::get<Route>(GetParam()) == Route::PooledOneLogin ? "jov_pooled_device" : m_attackerRole;
    }
    // A victim's whole visit with the client's own statements for the minister with `fileNumber`, the attack run
    // between its lookup and the rest (on a connection the victim already holds): whether its vote was recorded.
    bool victimVotesDespite(const std::function<void()>& attack, int fileNumber) {
        auto victim = connect(m_victimLogin);
        const std::string id = victim->lastRow(Minister::lookupStatement(std::to_string(fileNumber)))["id"];
        attack();
        const bool open = victim->lastRow(JOVVotingSession::currentSessionStatement)["votingopen"] == "t";
        const auto eligibility = victim->lastRow(Minister::eligibilityStatement(id));
        const bool listed = victim->rows(CandidateList::candidatesQuery).size() == m_candidates.size();
        const auto cast = submit(*victim, eligibility.count("ballotid") ? eligibility.at("ballotid") : "0",
                                 {m_candidates[0], m_candidates[1]});
        EXPECT_TRUE(open && listed) << "the victim's visit was broken: " << victim->lastError();
        EXPECT_EQ(cast.count("submitvote") ? cast.at("submitvote") : "", "t")
            << (cast.count("error")          ? cast.at("error")
                : cast.count("errormessage") ? cast.at("errormessage")
                                             : "");
        return open && listed && cast.count("submitvote") && cast.at("submitvote") == "t";
    }
    // The attacker's statements, each of which must be refused before it runs.
    void expectRefused(ServerTestConnection& attacker, const std::vector<std::string>& statements) {
        for (const auto& sql : statements) {
            EXPECT_TRUE(attacker.refused(sql)) << sql << ": " << attacker.lastError();
        }
    }
    // The device logins' passwords and role settings, as the superuser sees them.
    std::string deviceLoginsState() {
        return m_db
            .superQuery("SELECT string_agg(format('%s %s %s %s', a.rolname, a.rolcanlogin, a.rolpassword, "
                        "s.setconfig), '; ' ORDER BY a.rolname) AS s FROM pg_authid AS a "
                        "LEFT JOIN pg_db_role_setting AS s ON s.setrole = a.oid "
                        "WHERE pg_has_role(a.oid, 'jov_device', 'MEMBER') AND NOT a.rolsuper")
            .at(0)
            .at("s");
    }
    bool ownRoles() const { return std::get<Logins>(GetParam()) == Logins::OwnRoles; }
    bool pooled() const { return std::get<Route>(GetParam()) != Route::Direct; }
    // Whether the server sees each device under its own role.
    bool serverTellsDevicesApart() const { return ownRoles() && std::get<Route>(GetParam()) != Route::PooledOneLogin; }

    TestDatabase m_db{/*withDemo=*/true};
    std::string m_victimLogin;
    std::string m_attackerLogin;
    std::string m_attackerRole = "velto_admin"; // the attacker's login role on the server, when it logs in directly
    std::vector<std::string> m_candidates;
    std::string m_session;
};

INSTANTIATE_TEST_SUITE_P(Logins, DeviceCredentialTest, allLoginsAndRoutes(),
                         [](const auto& info) { return loginsAndRouteName(info.param); });

TEST_P(DeviceCredentialTest, noStatementListsTheKeyAnotherDeviceHolds) {
    auto victim = connect(m_victimLogin);
    auto attacker = connect(m_attackerLogin);
    const std::string key = openBallot(*victim, minister(1001));
    // No listing runs for a device at all (the server runs the client's statements alone); beneath that, the
    // view and the function list a device's own ballots only (tests/server/pgtap/privileges.sql).
    for (const char* listing : {"SELECT id FROM vote.ballot", "SELECT id FROM vote.own_open_ballots()"}) {
        EXPECT_TRUE(attacker->refused(listing)) << listing << ": " << attacker->lastError();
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
    // Every key the attacker can list, cast with the attacker's choice: none, the listing is refused.
    for (const auto& row : attacker->query("SELECT id FROM vote.ballot").value_or(std::vector<ResultRow>{})) {
        submit(*attacker, row.at("id"), {stolenChoice});
    }
    EXPECT_EQ(attacker->lastSqlState(), ServerTestConnection::kNotADeviceStatement) << attacker->lastError();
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
    EXPECT_TRUE(attacker->refused("DELETE FROM vote.ballot")) << attacker->lastError();
    // Where the server cannot tell the devices apart, the key is the ballot's one credential: whoever holds it
    // may cast the ballot, and so may end it too (see the shared login's deletion in MinisterTest).
    if (serverTellsDevicesApart()) {
        attacker->rows(Minister::deletionStatement(key));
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
        // (Refused to a device before it runs, by the guard on device logins; the deletion itself, run as a
        // statement of its own, reads its query's text and would not honour it either.)
        EXPECT_TRUE(victim->refused("SELECT count(*) FROM vote.ballot WHERE ballot_cast = false; DELETE FROM "
                                    "vote.ballot WHERE id = " +
                                    key + " AND ballot_cast=false"))
            << victim->lastError();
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
    // Each holder casts in a transaction it keeps open: a pipeline left without its Sync, the one way a device's
    // login can (it may not begin one).
    std::vector<std::unique_ptr<PGconn, decltype(&PQfinish)>> holders;
    std::set<std::string> holderPids;
    for (int i = 0; i < shards; ++i) {
        // With the client password: a device's own role may hold only two connections.
        holders.emplace_back(PQconnectdb(m_db.clientConnInfo().c_str()), &PQfinish);
        PGconn* holder = holders.back().get();
        ASSERT_EQ(PQstatus(holder), CONNECTION_OK) << PQerrorMessage(holder);
        holderPids.insert(std::to_string(PQbackendPID(holder)));
        std::string error;
        const auto opened = PgTestCluster::query(
            holder, "SELECT * FROM vote.can_minister_login_to_vote(" + minister(1010 + i) + ")", error);
        ASSERT_TRUE(opened && !opened->empty()) << error;
        const auto held = runHoldingTransaction(holder,
                                                "SELECT * FROM vote.submit_vote(" + opened->back().at("ballotid") +
                                                    ", " + joined({m_candidates[0]}) + ")",
                                                error);
        ASSERT_TRUE(held && held->back().at("submitvote") == "t") << "holder " << i << ": " << error;
    }

    auto victim = connect(m_victimLogin);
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
    EXPECT_EQ(marked, holderPids) << "every holder marked, and nobody else";
    EXPECT_EQ(official->lastRow("SELECT vote_admin.end_shard_holders() AS n")["n"], std::to_string(shards));

    EXPECT_EQ(victim->lastRow(cast)["submitvote"], "t");
    EXPECT_EQ(votesFor(m_candidates[2]), 1);
    EXPECT_EQ(votesFor(m_candidates[0]), 0) << "the held casts were rolled back with their sessions";
}

// While the attacker holds the strongest lock it can take, and keeps its transaction open, devices log
// in and vote and the officials close the vote as usual.
TEST_P(DeviceCredentialTest, noLockTheClientMayTakeHoldsUpVotingOrClosing) {
    auto attacker = connect(m_attackerLogin);
    // No transaction and no lock: the server refuses both to a device (beneath that, the client's rights
    // reach no table to lock, tests/server/pgtap/privileges.sql).
    EXPECT_TRUE(attacker->refused("BEGIN")) << attacker->lastError();
    for (const char* table : {"vote.ballot_record", "vote.candidate_tally", "vote.voting_session", "vote.voter",
                              "public.fmindividual", "vote.device", "vote.ballot"}) {
        EXPECT_TRUE(attacker->refused(std::string("LOCK TABLE ") + table + " IN ACCESS EXCLUSIVE MODE"))
            << table << ": " << attacker->lastError();
    }

    auto victim = connect(m_victimLogin);
    EXPECT_EQ(victim->lastRow(Minister::lookupStatement("1002"))["id"], minister(1002));
    EXPECT_EQ(victim->lastRow(JOVVotingSession::currentSessionStatement)["votingopen"], "t");
    EXPECT_EQ(victim->rows(CandidateList::candidatesQuery).size(), m_candidates.size());
    const std::string key = openBallot(*victim, minister(1002));
    EXPECT_EQ(submit(*victim, key, {m_candidates[0]})["submitvote"], "t");

    auto official = connect(m_db.adminConnInfo());
    EXPECT_TRUE(official->query("SELECT vote_admin.close_voting(" + m_session + ")")) << official->lastError();
}

// A device cannot leave a transaction open: the server refuses it BEGIN (and any setting that would lift its
// limits), so a refused submission and a deletion each end with their statement, hold nobody up, and leave
// nothing behind on the device's server session.
TEST_P(DeviceCredentialTest, aTransactionLeftOpenStallsNobodyAndIsEndedByTheServer) {
    if (pooled()) {
        GTEST_SKIP() << "follows one server session across statements, which a transaction pooler does not keep";
    }
    auto attacker = connect(m_attackerLogin);
    EXPECT_TRUE(attacker->refused("SET idle_in_transaction_session_timeout = 0")) << attacker->lastError();
    EXPECT_TRUE(attacker->refused("SET LOCAL lock_timeout = 0")) << attacker->lastError();
    const std::string own = openBallot(*attacker, minister(1003));
    EXPECT_TRUE(attacker->refused("BEGIN")) << attacker->lastError();
    // Refused only after the ballot and the session were looked at (a candidate not standing).
    EXPECT_EQ(submit(*attacker, own, {"999999"})["submitvote"], "f");
    attacker->rows(Minister::deletionStatement(own));
    // Nothing of the attacker's is held: no transaction, no lock.
    const auto held = m_db.superQuery("SELECT count(*) AS n FROM pg_locks AS l JOIN pg_stat_activity AS a "
                                      "ON a.pid = l.pid WHERE a.usename = '" +
                                      m_attackerRole + "' AND a.datname = current_database()");
    EXPECT_EQ(held.at(0).at("n"), "0") << "the attacker's session holds a lock after its statements ended";

    auto victim = connect(m_victimLogin);
    auto official = connect(m_db.adminConnInfo());
    official->rows("SET statement_timeout = '1s'");
    const std::string key = openBallot(*victim, minister(1004));
    EXPECT_EQ(submit(*victim, key, {m_candidates[1]})["submitvote"], "t");
    EXPECT_TRUE(official->query("SELECT vote_admin.close_voting(" + m_session + ")")) << official->lastError();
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
            const std::string id = device.lastRow(Minister::lookupStatement("1005"))["id"];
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
        // Read by the superuser, who sees every count a device's role could (a device itself may read none).
        ServerTestConnection reader(election.superConnInfo());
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

// --- What PostgreSQL lets any login do to itself, refused to a device login by the server's guard (jov_trust).

// The device's own role (its password, its settings) and, after SET ROLE, the logins others use: changed, they
// would lock every device that shares them out or make their sessions fail or commit unsafely.
TEST_P(DeviceCredentialTest, noDeviceChangesItsOwnRoleOrALoginOthersUse) {
    const std::string before = deviceLoginsState();
    auto attacker = connect(m_attackerLogin);
    EXPECT_TRUE(victimVotesDespite(
        [&] {
            expectRefused(
                *attacker,
                {"ALTER ROLE CURRENT_USER PASSWORD 'taken'", "ALTER ROLE CURRENT_USER SET statement_timeout = '1ms'",
                 "ALTER ROLE CURRENT_USER SET search_path = pg_temp",
                 "ALTER ROLE CURRENT_USER SET synchronous_commit = off",
                 "ALTER ROLE " + attackerServerRole() + " CONNECTION LIMIT 0", "SET ROLE velto_admin",
                 "SET ROLE jov_device", "SET ROLE velto_admin; ALTER ROLE velto_admin PASSWORD 'taken'",
                 "ALTER ROLE velto_admin SET statement_timeout = '1ms'",
                 "ALTER ROLE jov_pooled_device PASSWORD 'taken'", "SELECT set_config('role', 'velto_admin', false)"});
        },
        1001));
    EXPECT_EQ(deviceLoginsState(), before) << "a device login's password or settings changed";
}

// Ending other sessions of the same role (every device sharing a login, or a pool's server connections).
TEST_P(DeviceCredentialTest, noDeviceEndsAnotherSession) {
    auto attacker = connect(m_attackerLogin);
    EXPECT_TRUE(victimVotesDespite(
        [&] {
            expectRefused(*attacker,
                          {"SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = '" +
                               attackerServerRole() + "' AND pid <> pg_backend_pid()",
                           "SELECT pg_cancel_backend(pid) FROM pg_stat_activity WHERE pid <> pg_backend_pid()",
                           "SELECT pg_terminate_backend(" +
                               m_db.superQuery("SELECT max(pid) AS p FROM pg_stat_activity").at(0).at("p") + ")"});
        },
        1001));
}

// Advisory locks fill the server's lock table (every login then gets "out of shared memory"), and through a pool
// they outlive the attacker on the server connection.
TEST_P(DeviceCredentialTest, noDeviceTakesAdvisoryLocks) {
    {
        auto attacker = connect(m_attackerLogin);
        EXPECT_TRUE(victimVotesDespite(
            [&] {
                expectRefused(*attacker, {"SELECT pg_advisory_lock(n) FROM generate_series(1, 20000) AS n",
                                          "SELECT pg_advisory_lock(1)", "SELECT pg_try_advisory_lock(1, 2)",
                                          "SELECT pg_advisory_lock_shared(1)", "SELECT pg_advisory_xact_lock(1)"});
            },
            1001));
    }
    EXPECT_EQ(m_db.superQuery("SELECT count(*) AS n FROM pg_locks WHERE locktype = 'advisory'").at(0).at("n"), "0");
    EXPECT_TRUE(victimVotesDespite([] {}, 1002)) << "after the attacker left";
}

// Settings a device would leave on a server connection for the next device the pool hands it to: none is taken,
// for the session or for a transaction, by statement or by function.
TEST_P(DeviceCredentialTest, noDeviceLeavesASettingOnItsConnection) {
    auto attacker = connect(m_attackerLogin);
    const std::vector<std::string> settings = {
        "SET statement_timeout = '1ms'",
        "SET default_transaction_read_only = on",
        "SET search_path = pg_temp",
        "SET synchronous_commit = off",
        "SET lock_timeout = '1ms'",
        "SET idle_in_transaction_session_timeout = 0",
        "SET LOCAL statement_timeout = '1ms'",
        "SET LOCAL idle_in_transaction_session_timeout = 0",
        "SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY",
        "RESET ALL",
        "SELECT set_config('statement_timeout', '1ms', false)",
        "BEGIN; SET LOCAL statement_timeout = 0",
    };
    for (int fileNumber = 1001; fileNumber <= 1003; ++fileNumber) {
        EXPECT_TRUE(victimVotesDespite([&] { expectRefused(*attacker, settings); }, fileNumber)) << fileNumber;
    }
}

// A device's share of the server's resources: memory for sorts, the notification queue, other databases, temporary
// tables and large objects.
TEST_P(DeviceCredentialTest, noDeviceTakesMoreOfTheServerThanItsStatementsNeed) {
    auto attacker = connect(m_attackerLogin);
    EXPECT_TRUE(victimVotesDespite(
        [&] {
            expectRefused(*attacker,
                          {"SET work_mem = '4GB'", "SET maintenance_work_mem = '4GB'", "SET temp_file_limit = -1",
                           "SELECT pg_notify('mine', repeat('x', 7000)) FROM generate_series(1, 100)",
                           "NOTIFY mine, 'x'", "LISTEN mine", "CREATE TEMP TABLE mine (x text)", "SELECT lo_creat(-1)",
                           "SELECT lo_from_bytea(0, '\\x00')", "SELECT lo_import('/etc/hostname')"});
        },
        1001));
    EXPECT_EQ(m_db.superQuery("SELECT pg_notification_queue_usage() = 0 AS empty, "
                              "(SELECT count(*) FROM pg_largeobject_metadata) AS objects")
                  .at(0),
              (ResultRow{{"empty", "t"}, {"objects", "0"}}));
    if (pooled()) {
        return; // the pooler's database entry names the voting database alone (docs/operations.md)
    }
    // Another database of the server: no connection there (and were there one, it would run nothing).
    std::string login = m_attackerLogin + " dbname=postgres";
    ServerTestConnection elsewhere(login);
    EXPECT_FALSE(elsewhere.ok() && elsewhere.query("SELECT 1") && elsewhere.query("CREATE TEMP TABLE mine (x int)"))
        << "a device reached database postgres and made a temporary table there";
}

// Around the statements: settings brought in the login itself, and the protocol's direct function call (which
// no statement shows). Neither takes effect.
TEST_P(DeviceCredentialTest, noDeviceBringsSettingsOrCallsAFunctionBesideTheStatements) {
    ServerTestConnection withOptions(m_attackerLogin + " options='-c work_mem=4GB -c statement_timeout=1ms'");
    EXPECT_FALSE(withOptions.ok()) << "a device logged in with settings of its own";
    ServerTestConnection withParameter(m_attackerLogin + " application_name=x options='-c idle_session_timeout=0'");
    EXPECT_FALSE(withParameter.ok()) << "a device logged in with settings of its own";
    if (pooled()) {
        return; // the pooler forwards no function call of its own to a server connection it shares
    }
    std::unique_ptr<PGconn, decltype(&PQfinish)> raw(PQconnectdb(m_attackerLogin.c_str()), &PQfinish);
    ASSERT_EQ(PQstatus(raw.get()), CONNECTION_OK) << PQerrorMessage(raw.get());
    const Oid lock = static_cast<Oid>(std::stoul(
        m_db.superQuery("SELECT 'pg_advisory_lock(integer, integer)'::regprocedure::oid AS f").at(0).at("f")));
    PQArgBlock args[2];
    for (auto& arg : args) {
        arg.len = 4;
        arg.isint = 1;
        arg.u.integer = 7;
    }
    int length = 0;
    int ignored = 0;
    std::unique_ptr<PGresult, decltype(&PQclear)> called(PQfn(raw.get(), lock, &ignored, &length, 1, args, 2),
                                                         &PQclear);
    EXPECT_EQ(PQresultStatus(called.get()), PGRES_FATAL_ERROR) << "a device took an advisory lock by a function call";
    EXPECT_EQ(m_db.superQuery("SELECT count(*) AS n FROM pg_locks WHERE locktype = 'advisory'").at(0).at("n"), "0");
    EXPECT_TRUE(victimVotesDespite([] {}, 1001));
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
    const std::string pid =
        db.superQuery("SELECT pid FROM pg_stat_activity WHERE usename = '" + device.name + "'").at(0).at("pid");
    const std::string minister =
        db.superQuery("SELECT id FROM fmindividual WHERE ministerfilenumber = 1006").at(0).at("id");
    const std::string key = lost.lastRow(Minister::eligibilityStatement(minister))["ballotid"];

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
