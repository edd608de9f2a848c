// The server's allow-list for device logins (the preloaded extension jov_trust): the voting client's own
// statements, as the client itself sends them, run; every other kind of statement is refused with our
// SQLSTATE before it runs, and each refusal is counted for the officials under the device that sent it.
#include "CandidateList.h"
#include "JOVVotingSession.h"
#include "Minister.h"
#include "PgTestCluster.h"
#include "RecordingSessionDelegate.h"
#include "ServerTestConnection.h"
#include "VotingDevices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr const char* kRefused = "JV001";

class DeviceAllowListTest : public ::testing::Test {
protected:
    // The refusals the officials' device list shows for `device`.
    std::string refusalsOf(const DeviceRole& device) {
        return m_official.lastRow("SELECT refusals FROM vote_admin.list_devices() WHERE device = '" + device.name + "'")
            .at("refusals");
    }

    // One whole visit by the client's own code, as a kiosk runs it: lookup, current session, eligibility (with
    // a check-in code when one is given), candidates, submission. True when the vote was recorded.
    bool clientVisit(const DeviceRole& device, const std::string& fileNumber, const std::string& code = "") {
        JOVVotingSession session(deviceSettings(m_db, device));
        RecordingSessionDelegate delegate;
        session.setDelegate(&delegate);
        if (!session.connect()) {
            ADD_FAILURE() << session.connectionError().value_or("");
            return false;
        }
        const auto minister = session.minister();
        OptString error;
        bool tryAgain = false;
        const bool eligible =
            minister->lookupMinisterwithPin(fileNumber) && session.votingSessionData().votingOpen() &&
            (code.empty() ? minister->canVote(error) : minister->canVoteWithCheckInCode(code, error, tryAgain));
        if (!eligible) {
            ADD_FAILURE() << fileNumber << " could not vote: " << error.value_or("");
            return false;
        }
        auto list = VeltoSessionBasedObject::create<CandidateList>(&session);
        list->loadCandidates();
        list->setMaxCandidatesAllowed(2);
        list->selectRowAtIndexPath(IndexPath{0, 0}, nullptr);
        list->selectRowAtIndexPath(IndexPath{0, 1}, nullptr);
        const bool submitted = minister->submitVoteForCandidates(list->selectedCandidates(), error);
        EXPECT_TRUE(delegate.sqlErrors.empty()) << delegate.sqlErrors.front();
        EXPECT_TRUE(submitted) << error.value_or("");
        return submitted;
    }

    TestDatabase m_db{/*withDemo=*/true};
    ServerTestConnection m_official{m_db.adminConnInfo()};
};

// Everything the client sends in its visits, byte for byte (it is the client's own code that sends it): a vote,
// a ballot given up (the deletion), a vote with a check-in code (the procedure). Nothing is refused.
TEST_F(DeviceAllowListTest, theClientsOwnStatementsRunAndNoneIsRefused) {
    const DeviceRole device = addDevice(m_db, "kiosk");
    EXPECT_TRUE(clientVisit(device, "1001"));
    {
        JOVVotingSession session(deviceSettings(m_db, device));
        ASSERT_TRUE(session.connect());
        const auto minister = session.minister();
        OptString error;
        ASSERT_TRUE(minister->lookupMinisterwithPin("1003"));
        ASSERT_TRUE(minister->canVote(error)) << error.value_or("");
        minister->deleteBallot();
    }
    EXPECT_EQ(m_db.superQuery("SELECT count(*) AS n FROM vote.ballot_record AS b JOIN fmindividual AS i "
                              "ON i.id = b.minister_id WHERE i.ministerfilenumber = 1003")
                  .at(0)
                  .at("n"),
              "0")
        << "the client's deletion of the ballot it gave up did not run";
    m_official.rows("SELECT vote_admin.close_voting(1)");
    m_official.rows("SELECT vote_admin.set_check_in(1, true)");
    m_official.rows("SELECT vote_admin.open_voting(1)");
    const std::string code = m_official.lastRow("SELECT code FROM vote_admin.check_in(1002)")["code"];
    EXPECT_TRUE(clientVisit(device, "1002", code));

    EXPECT_EQ(m_db.superQuery("SELECT count(*) AS n FROM vote.ballot_record WHERE ballot_cast").at(0).at("n"), "2");
    EXPECT_EQ(refusalsOf(device), "0");
}

struct Statement {
    const char* kind;
    std::string sql;
};

// The shapes of the client's statements with whatever literals a device may write (a number too large for its
// column, a NULL, a padded or unreadable list of choices): judged by the voting functions, not refused here.
// And what PgBouncer sends on the server connections it holds (its reset and its health check).
TEST_F(DeviceAllowListTest, theClientsShapesPassWhateverTheirLiterals) {
    const DeviceRole device = addDevice(m_db, "shapes");
    ServerTestConnection connection(deviceConnInfo(m_db, device));
    const std::vector<Statement> cases = {
        {"lookup", "SELECT ID, firstname || ' ' || lastname AS Name FROM fmIndividual WHERE ministerfilenumber = 1001"},
        {"lookup of a number beyond any column",
         "SELECT ID, firstname || ' ' || lastname AS Name FROM fmIndividual WHERE ministerfilenumber = "
         "99999999999999999999999"},
        {"current session", "SELECT * FROM vote.get_current_session()"},
        {"candidates", "SELECT pcfullindividualname AS name, piid AS id FROM vote.get_candidates_for_session()"},
        {"eligibility", "SELECT * FROM vote.can_minister_login_to_vote(1)"},
        {"eligibility of a key-sized number", "SELECT * FROM vote.can_minister_login_to_vote(9223372036854775807)"},
        {"eligibility of NULL", "SELECT * FROM vote.can_minister_login_to_vote(NULL)"},
        {"submission", "SELECT * FROM vote.submit_vote(4611686018427387904, '{1,2}')"},
        {"padded submission", "SELECT * FROM vote.submit_vote(4611686018427387904, '{0000000001,0000000002,0,0,0}')"},
        {"unreadable submission", "SELECT * FROM vote.submit_vote(1, 'x')"},
        {"deletion", "DELETE FROM vote.ballot WHERE id = 4611686018427387904 AND ballot_cast=false"},
        {"check-in", "CALL vote.log_in_with_check_in_code(1, '1234')"},
        {"pooler's reset", "DISCARD ALL"},
        {"pooler's health check", "SELECT 1"},
        {"pooler's description of the client", "SET application_name='kiosk'"},
        {"pooler's description of the client", "SET client_encoding='UTF8'"},
        {"pooler's description of the client", "SET DateStyle='ISO, MDY'"},
        {"pooler's description of the client", "SET TimeZone='UTC'"},
        {"pooler's description of the client", "SET standard_conforming_strings='on'"},
    };
    for (const auto& c : cases) {
        connection.query(c.sql);
        EXPECT_NE(connection.lastSqlState(), kRefused) << c.kind << ": " << c.sql;
    }
    EXPECT_EQ(refusalsOf(device), "0");
}

// Every other kind of statement, including the client's shapes with anything but a literal in them. None runs:
// each is refused with our SQLSTATE and counted once.
TEST_F(DeviceAllowListTest, everyOtherKindOfStatementIsRefusedWithOurSqlState) {
    const DeviceRole device = addDevice(m_db, "other");
    const std::string lookup = "SELECT ID, firstname || ' ' || lastname AS Name FROM fmIndividual WHERE ";
    const std::vector<Statement> cases = {
        {"setting", "SET statement_timeout = '1ms'"},
        {"setting for the transaction", "SET LOCAL idle_in_transaction_session_timeout = 0"},
        {"setting reset", "RESET ALL"},
        {"description for the transaction", "SET LOCAL application_name = 'x'"},
        {"description reset", "RESET application_name"},
        {"description set to its default", "SET TimeZone = DEFAULT"},
        {"another role", "SET ROLE velto_admin"},
        {"another session user", "SET SESSION AUTHORIZATION velto_admin"},
        {"own password", "ALTER ROLE " + device.name + " PASSWORD 'mine'"},
        {"own role's settings", "ALTER ROLE " + device.name + " SET statement_timeout = '1ms'"},
        {"shared login's password", "ALTER ROLE velto_admin PASSWORD 'mine'"},
        {"server's settings", "ALTER SYSTEM SET work_mem = '1GB'"},
        {"transaction", "BEGIN"},
        {"transaction", "START TRANSACTION READ ONLY"},
        {"transaction end", "COMMIT"},
        {"transaction end", "ROLLBACK"},
        {"savepoint", "SAVEPOINT mine"},
        {"listen", "LISTEN mine"},
        {"notify", "NOTIFY mine, 'x'"},
        {"lock", "LOCK TABLE vote.ballot IN ACCESS EXCLUSIVE MODE"},
        {"copy", "COPY (SELECT 1) TO STDOUT"},
        {"anonymous code", "DO $$BEGIN PERFORM 1; END$$"},
        {"prepared statement", "PREPARE mine AS SELECT * FROM vote.get_current_session()"},
        {"prepared statement run", "EXECUTE mine"},
        {"prepared statements dropped", "DEALLOCATE ALL"},
        {"plans dropped", "DISCARD PLANS"},
        {"explain", "EXPLAIN SELECT * FROM vote.get_current_session()"},
        {"show", "SHOW work_mem"},
        {"temporary table", "CREATE TEMP TABLE mine (x integer)"},
        {"vacuum", "VACUUM"},
        {"advisory lock", "SELECT pg_advisory_lock(1)"},
        {"advisory lock", "SELECT pg_try_advisory_lock(1, 2)"},
        {"transaction advisory lock", "SELECT pg_advisory_xact_lock(1)"},
        {"signal", "SELECT pg_terminate_backend(pg_backend_pid())"},
        {"signal", "SELECT pg_cancel_backend(1)"},
        {"sleep", "SELECT pg_sleep(0)"},
        {"large object", "SELECT lo_creat(-1)"},
        {"setting by function", "SELECT set_config('work_mem', '1GB', false)"},
        {"notification by function", "SELECT pg_notify('mine', 'x')"},
        {"setting read", "SELECT current_setting('work_mem')"},
        {"half of the check-in", "SELECT * FROM vote.offer_check_in_code(1, '1234')"},
        {"half of the check-in", "SELECT * FROM vote.redeem_check_in_code(1)"},
        {"open ballots", "SELECT * FROM vote.own_open_ballots()"},
        {"view read", "SELECT * FROM vote.ballot"},
        {"register read", "SELECT * FROM fmIndividual"},
        {"other table", "SELECT * FROM pg_catalog.pg_roles"},
        {"lookup widened", lookup + "ministerfilenumber = 1001 OR true"},
        {"lookup by another column", lookup + "id = 1"},
        {"lookup with a subquery", lookup + "ministerfilenumber = (SELECT 1001)"},
        {"lookup with a computed value", lookup + "ministerfilenumber = length(repeat('x', 1001))"},
        {"lookup ordered", lookup + "ministerfilenumber = 1001 ORDER BY 1"},
        {"lookup locking", lookup + "ministerfilenumber = 1001 FOR UPDATE"},
        {"function call beside another", "SELECT * FROM vote.get_current_session(), pg_sleep(0)"},
        {"function call with a column more", "SELECT *, pg_sleep(0) FROM vote.get_current_session()"},
        {"function call with a computed argument", "SELECT * FROM vote.can_minister_login_to_vote(pg_backend_pid())"},
        {"submission with a computed list", "SELECT * FROM vote.submit_vote(1, set_config('a.b', 'c', false))"},
        {"function call in a WITH", "WITH x AS (SELECT 1) SELECT * FROM vote.get_current_session()"},
        {"function call limited", "SELECT * FROM vote.get_current_session() LIMIT 1"},
        {"function call in the select list", "SELECT vote.get_current_session()"},
        {"deletion of every ballot", "DELETE FROM vote.ballot"},
        {"deletion returning", "DELETE FROM vote.ballot WHERE id = 1 AND ballot_cast=false RETURNING id"},
        {"deletion widened", "DELETE FROM vote.ballot WHERE id = 1 OR ballot_cast=false"},
        {"check-in with a computed code", "CALL vote.log_in_with_check_in_code(1, pg_sleep(0)::text)"},
        {"health check with a function", "SELECT pg_backend_pid()"},
    };
    ServerTestConnection connection(deviceConnInfo(m_db, device));
    for (const auto& c : cases) {
        EXPECT_FALSE(connection.query(c.sql)) << c.kind << " ran: " << c.sql;
        EXPECT_EQ(connection.lastSqlState(), kRefused) << c.kind << ": " << c.sql << ": " << connection.lastError();
    }
    EXPECT_EQ(refusalsOf(device), std::to_string(cases.size()));
    // The connection itself is still the device's: its own statements run on it.
    EXPECT_TRUE(connection.query("SELECT * FROM vote.get_current_session()")) << connection.lastError();
}

// Refusals are counted per device and shown to the officials as a number, never with what was refused; a
// device that sent nothing wrong shows none.
TEST_F(DeviceAllowListTest, refusalsAreCountedPerDeviceForTheOfficials) {
    const DeviceRole noisy = addDevice(m_db, "noisy");
    const DeviceRole quiet = addDevice(m_db, "quiet");
    ServerTestConnection device(deviceConnInfo(m_db, noisy));
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(device.query("SELECT pg_advisory_lock(424242)"));
    }
    ServerTestConnection other(deviceConnInfo(m_db, quiet));
    EXPECT_TRUE(other.query("SELECT * FROM vote.get_current_session()"));
    EXPECT_EQ(refusalsOf(noisy), "3");
    EXPECT_EQ(refusalsOf(quiet), "0");
    EXPECT_EQ(m_db.superQuery("SELECT count(*) AS n FROM pg_locks WHERE locktype = 'advisory'").at(0).at("n"), "0")
        << "the device's lock was taken after all";
    // What officials see of the counts: roles and numbers only.
    EXPECT_EQ(m_db.superQuery("SELECT pg_get_function_result('vote_admin.device_refusals()'::regprocedure) AS r")
                  .at(0)
                  .at("r"),
              "TABLE(role oid, refusals bigint)");
}

} // namespace
