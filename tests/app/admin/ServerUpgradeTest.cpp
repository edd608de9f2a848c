// A server of the first packaged release, holding a past election and one in progress, upgraded in place to
// this release's schema: nothing of the old is lost or changed, the devices' passwords still work, jov-admin
// works with it (and refused it before), a new round runs through the current client, and the upgraded
// catalog is a fresh install's.
#include "AdminTestSupport.h"
#include "Candidate.h"
#include "CandidateList.h"
#include "JOVVotingSession.h"
#include "Minister.h"
#include "RecordingSessionDelegate.h"
#include "ServerInstall.h"
#include "VotingDevices.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Connection = std::unique_ptr<PGconn, decltype(&PQfinish)>;

Connection connect(const std::string& conninfo) {
    Connection connection(PQconnectdb(conninfo.c_str()), &PQfinish);
    EXPECT_EQ(PQstatus(connection.get()), CONNECTION_OK) << PQerrorMessage(connection.get());
    return connection;
}

// The rows of `sql`, failing the test when it fails.
std::vector<ResultRow> rowsOf(PGconn* connection, const std::string& sql) {
    std::string error;
    auto rows = PgTestCluster::query(connection, sql, error);
    EXPECT_TRUE(rows) << sql << ": " << error;
    return rows ? *rows : std::vector<ResultRow>{};
}

std::string field(PGconn* connection, const std::string& sql, const std::string& column) {
    auto rows = rowsOf(connection, sql);
    return rows.empty() ? std::string() : rows.back()[column];
}

std::string text(const std::vector<ResultRow>& rows) {
    std::string out;
    for (const auto& row : rows) {
        for (const auto& [column, value] : row) {
            out += column + "=" + value + " ";
        }
        out += "\n";
    }
    return out;
}

class ServerUpgrade : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("JOV_CLIENT_PASSWORD", m_cluster.clientPassword().c_str(), 1);
        ::setenv("JOV_ADMIN_PASSWORD", m_cluster.adminPassword().c_str(), 1);
    }

    std::string superValue(const std::string& sql) { return m_db.superQuery(sql).at(0).begin()->second; }
    std::string minister(int fileNumber) { return ministerId(m_db, fileNumber); }
    std::string candidate(const std::string& firstName) {
        return superValue("SELECT id FROM fmindividual WHERE firstname = '" + firstName + "'");
    }
    std::string official(const std::string& sql, const std::string& column = "r") {
        return field(m_official.get(), sql, column);
    }

    // A device's visit with the first release's statements: the eligibility check (with the minister's check-in
    // code where one is given) and, with choices, the submission.
    void oldVisit(const std::string& login, int fileNumber, const std::vector<std::string>& choices,
                  const std::string& code = "") {
        auto device = connect(login);
        const std::string id = minister(fileNumber);
        const std::string check = code.empty() ? "SELECT * FROM vote.can_minister_login_to_vote(" + id + ")"
                                               : "CALL vote.log_in_with_check_in_code(" + id + ", '" + code + "')";
        auto answer = rowsOf(device.get(), check);
        ASSERT_EQ(answer.size(), 1u);
        ASSERT_EQ(answer[0]["ministercanvote"], "t") << answer[0]["errormessage"];
        if (choices.empty()) {
            return;
        }
        std::string ids;
        for (const auto& name : choices) {
            ids += (ids.empty() ? "" : ",") + candidate(name);
        }
        EXPECT_EQ(field(device.get(), "SELECT * FROM vote.submit_vote(" + answer[0]["ballotid"] + ", '{" + ids + "}')",
                        "submitvote"),
                  "t");
    }

    // A visit through the current client's domain layer, with the minister's check-in code.
    void visit(std::shared_ptr<VeltoPGConnectionSettings> settings, int fileNumber, const std::string& code,
               const std::vector<std::string>& choices) {
        RecordingSessionDelegate delegate;
        JOVVotingSession session(std::move(settings));
        session.setDelegate(&delegate);
        ASSERT_TRUE(session.connect()) << session.connectionError().value_or("");
        auto voter = session.minister();
        ASSERT_TRUE(voter->lookupMinisterwithPin(std::to_string(fileNumber)));
        OptString error;
        EXPECT_FALSE(voter->canVote(error)) << "a file number alone opened a ballot";
        bool tryAgain = false;
        ASSERT_TRUE(voter->canVoteWithCheckInCode(code, error, tryAgain)) << error.value_or("");
        auto list = VeltoSessionBasedObject::create<CandidateList>(&session);
        list->loadCandidates();
        list->setMaxCandidatesAllowed(session.votingSessionData().totalAllowed());
        // The list is sectioned by initial: every row of every section, ticking the chosen first names.
        for (int section = 0; section < 64; ++section) {
            for (int row = 0;; ++row) {
                auto c = std::dynamic_pointer_cast<Candidate>(list->listRowAtIndex({section, row}));
                if (!c) {
                    break;
                }
                for (const auto& name : choices) {
                    if (c->name().value_or("").rfind(name + " ", 0) == 0) {
                        list->selectRowAtIndexPath({section, row}, nullptr);
                    }
                }
            }
        }
        ASSERT_EQ(list->selectedCandidates()->rowCount(), static_cast<int>(choices.size()));
        EXPECT_TRUE(voter->submitVoteForCandidates(list->selectedCandidates(), error)) << error.value_or("");
        EXPECT_TRUE(delegate.sqlErrors.empty()) << delegate.sqlErrors.front();
    }

    // Each table's rows as they were, in the columns the table had then (an upgrade may add columns, never
    // change what the old ones hold): table -> count and digest.
    std::map<std::string, std::string> rowDigests(const std::vector<ResultRow>& tables) {
        std::map<std::string, std::string> digests;
        for (const auto& t : tables) {
            digests[t.at("name")] = superValue("SELECT count(*) || ' ' || coalesce(md5(string_agg(r::text, E'\\n' "
                                               "ORDER BY r::text)), '-') FROM (SELECT " +
                                               t.at("columns") + " FROM " + t.at("name") + ") AS r");
        }
        return digests;
    }
    // The books of the past round and the round in progress, as the officials read them.
    std::string books() {
        return text(rowsOf(m_official.get(), "SELECT * FROM vote_admin.tally_round(" + m_past + ", 1)")) +
               text(rowsOf(m_official.get(), "SELECT * FROM vote_admin.audit_round(" + m_past + ", 1)")) +
               text(rowsOf(m_official.get(), "SELECT * FROM vote_admin.round_books(" + m_past + ", 1)")) +
               text(rowsOf(m_official.get(), "SELECT * FROM vote_admin.round_turnout(" + m_past + ", 1)")) +
               text(rowsOf(m_official.get(), "SELECT * FROM vote_admin.check_in_books(" + m_current + ", 1)")) +
               text(rowsOf(m_official.get(), "SELECT * FROM vote_admin.round_books(" + m_current + ", 1)"));
    }
    std::string secrets() {
        return superValue("SELECT string_agg(rolname || ' ' || rolpassword, ' ' ORDER BY rolname) FROM pg_authid "
                          "WHERE rolname IN ('velto_admin', 'jov_official', '" +
                          m_desk.name + "', '" + m_hall.name + "')");
    }

    PgTestCluster& m_cluster = PgTestCluster::shared();
    TestDatabase m_db{TestDatabase::NotCreated{}};
    Connection m_official{nullptr, &PQfinish};
    DeviceRole m_desk;
    DeviceRole m_hall;
    std::string m_past;
    std::string m_current;
};

TEST_F(ServerUpgrade, anElectionOfTheFirstReleaseIsUpgradedWithNothingLost) {
    const auto baseline = runServerInstall(JOV_SERVER_DIR, m_db.name(), "--up-to 1");
    ASSERT_EQ(baseline.exitCode, 0) << baseline.output;
    m_official = connect(m_db.adminConnInfo());
    m_desk = addDevice(m_db, "desk");
    m_hall = addDevice(m_db, "hall");

    // The register, and a past election: tallied, with a ballot opened and left behind.
    official("SELECT count(*) AS r FROM vote_admin.import_individuals('candidates', ARRAY['Ada','Ben','Cara','Dan'], "
             "ARRAY['Obi','Cole','Diaz','Eze'], ARRAY[NULL,NULL,NULL,NULL]::integer[])");
    official("SELECT count(*) AS r FROM vote_admin.import_individuals('ministers', "
             "ARRAY['Amara','Bruno','Chen','Dalia','Emil','Fatou'], ARRAY['Nwosu','Keller','Wei','Haddad','Novak',"
             "'Diallo'], ARRAY[7001,7002,7003,7004,7005,7006])");
    m_past = official("SELECT vote_admin.create_session('Finance Committee', 2) AS r");
    official("SELECT vote_admin.set_candidates_from_register(" + m_past + ") AS r");
    official("SELECT vote_admin.set_voters_from_register(" + m_past + ") AS r");
    official("SELECT vote_admin.open_voting(" + m_past + ") AS r");
    oldVisit(m_db.clientConnInfo(), 7001, {"Ada", "Ben"});
    oldVisit(deviceConnInfo(m_db, m_desk), 7002, {"Ada"});
    oldVisit(deviceConnInfo(m_db, m_hall), 7003, {"Ben", "Cara"});
    oldVisit(m_db.clientConnInfo(), 7004, {});
    official("SELECT vote_admin.close_voting(" + m_past + ") AS r");
    official("SELECT count(*) AS r FROM vote_admin.tally_round(" + m_past + ")");

    // The election in progress, with check-in codes: one minister has voted with a code, one holds a code.
    m_current = official("SELECT vote_admin.create_session('Audit Committee', 3) AS r");
    official("SELECT vote_admin.set_candidates_from_register(" + m_current + ") AS r");
    official("SELECT vote_admin.set_voters_from_register(" + m_current + ") AS r");
    official("SELECT vote_admin.set_check_in(" + m_current + ", true, 120) AS r");
    official("SELECT vote_admin.open_voting(" + m_current + ") AS r");
    oldVisit(deviceConnInfo(m_db, m_desk), 7001, {"Dan"}, official("SELECT code AS r FROM vote_admin.check_in(7001)"));
    const std::string heldCode = official("SELECT code AS r FROM vote_admin.check_in(7002)");

    // The officials' command of this release will not work on the old schema, and says why.
    AdminTool admin{m_db};
    const AdminRun tooOld = admin.run({"sessions"});
    EXPECT_EQ(tooOld.status, 1) << tooOld;
    EXPECT_EQ(tooOld.err, "The voting database " + m_db.name() + " is at schema version 1, older than the version " +
                              std::to_string(JOV_SCHEMA_VERSION) +
                              " this jov-admin works with: upgrade the server first (server/install; see "
                              "docs/operations.md).\n");

    // While voting is open the upgrade is refused; closed, it goes ahead.
    const auto whileOpen = runServerInstall(JOV_SERVER_DIR, m_db.name());
    EXPECT_EQ(whileOpen.exitCode, 3) << whileOpen.output;
    EXPECT_NE(whileOpen.output.find("Voting is open in session " + m_current + " (Audit Committee, round 1)"),
              std::string::npos)
        << whileOpen.output;
    EXPECT_EQ(superValue("SELECT to_regclass('vote.schema_version') IS NULL"), "t");
    official("SELECT vote_admin.close_voting(" + m_current + ") AS r");

    const auto tables = m_db.superQuery(
        "SELECT format('%I.%I', c.table_schema, c.table_name) AS name, string_agg(format('%I', c.column_name), ', ' "
        "ORDER BY c.ordinal_position) AS columns FROM information_schema.columns AS c JOIN pg_tables AS t ON "
        "t.schemaname = c.table_schema AND t.tablename = c.table_name WHERE c.table_schema IN ('public', 'vote') "
        "GROUP BY 1");
    ASSERT_GE(tables.size(), 10u);
    const auto rowsBefore = rowDigests(tables);
    const std::string booksBefore = books();
    const std::string secretsBefore = secrets();

    const auto upgrade =
        runServerInstall(JOV_SERVER_DIR, m_db.name(), "", "env -u JOV_CLIENT_PASSWORD -u JOV_ADMIN_PASSWORD");
    ASSERT_EQ(upgrade.exitCode, 0) << upgrade.output;
    EXPECT_NE(upgrade.output.find("Upgraded the voting database " + m_db.name() + " to schema version " +
                                  std::to_string(JOV_SCHEMA_VERSION) + "."),
              std::string::npos)
        << upgrade.output;

    EXPECT_EQ(rowDigests(tables), rowsBefore);
    EXPECT_EQ(books(), booksBefore);
    EXPECT_EQ(secrets(), secretsBefore) << "an upgrade must not reset a password";
    for (const auto& login : {m_db.clientConnInfo(), deviceConnInfo(m_db, m_desk), deviceConnInfo(m_db, m_hall)}) {
        auto device = connect(login);
        EXPECT_EQ(field(device.get(), "SELECT * FROM vote.get_current_session()", "pccommitteename"),
                  "Audit Committee");
    }

    // The catalog is the one a fresh install of this release makes.
    {
        TestDatabase fresh{TestDatabase::NotCreated{}};
        ASSERT_EQ(runServerInstall(JOV_SERVER_DIR, fresh.name()).exitCode, 0);
        EXPECT_EQ(catalogDifference(schemaCatalog(m_db.name()), schemaCatalog(fresh.name())), "");
    }

    // The election goes on with this release's jov-admin and client: the code held across the upgrade, then a
    // new round, through both kinds of pooling.
    const std::string pooler = runShell(shellQuoted(m_cluster.binDir() + "/psql") + " -X -q -v ON_ERROR_STOP=1 -d " +
                                        shellQuoted(m_db.superConnInfo()) + " -f " +
                                        shellQuoted(std::string(JOV_SERVER_DIR) + "/pooler/auth_query.sql"))
                                   .output;
    EXPECT_EQ(pooler, "");
    const auto ok = [&](const std::vector<std::string>& args) {
        const AdminRun run = admin.run(args);
        EXPECT_EQ(run.status, 0) << run;
        return run;
    };
    ok({"open"});
    m_cluster.startPooler();
    visit(m_cluster.throughPooler(*deviceSettings(m_db, m_desk)), 7002, heldCode, {"Ben"});
    m_cluster.stopPooler();
    ok({"close"});
    const AdminRun firstRound = ok({"tally"});
    EXPECT_NE(firstRound.out.find("2 ballots cast"), std::string::npos) << firstRound;
    ok({"next-round"});
    ok({"open"});
    const std::string code = official("SELECT code AS r FROM vote_admin.check_in(7003)");
    PoolerLimits oneLogin;
    oneLogin.oneServerLogin = true;
    m_cluster.startPooler(oneLogin);
    visit(m_cluster.throughPooler(*deviceSettings(m_db, m_hall)), 7003, code, {"Cara", "Dan"});
    m_cluster.stopPooler();
    ok({"close"});
    ok({"tally"});
    ok({"audit"});
    EXPECT_EQ(superValue("SELECT string_agg(i.firstname || ' ' || t.votes, ', ' ORDER BY i.firstname) FROM (SELECT "
                         "candidate_id, sum(votes) AS votes FROM vote.candidate_tally WHERE session_id = " +
                         m_current +
                         " AND round_number = 2 GROUP BY 1) AS t JOIN fmindividual AS i ON i.id = "
                         "t.candidate_id"),
              "Ada 0, Ben 0, Cara 1, Dan 1");
    EXPECT_EQ(rowDigests(tables).at("vote.committee"), rowsBefore.at("vote.committee"));
}

// A database newer than jov-admin knows is refused by name and number, before any step.
TEST(AdminSchemaVersion, aNewerDatabaseIsRefusedNamingBothVersions) {
    TestDatabase db;
    AdminTool admin{db};
    EXPECT_EQ(admin.run({"sessions"}).status, 0);
    db.superQuery("UPDATE vote.schema_version SET version = version + 1");
    const AdminRun refused = admin.run({"sessions"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "The voting database " + db.name() + " is at schema version " +
                               std::to_string(JOV_SCHEMA_VERSION + 1) + ", newer than the version " +
                               std::to_string(JOV_SCHEMA_VERSION) +
                               " this jov-admin works with: use the jov-admin of the server's release.\n");
    EXPECT_EQ(refused.out, "");
}

} // namespace
