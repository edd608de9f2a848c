/*
 * Runs VeltoPGSession against the shared test server and checks its connecting, executing, logging
 * and error handling line for line against the captured log. Each test starts with an unconnected
 * session on its own database, with a recording delegate. connect logs the connection string
 * without the password and then a success or error line. execute refuses while not connected. On a
 * SQL error it tells the delegate, logs the error and disconnects. When the backend is lost it
 * tries one reset and a retry, and if either fails it reports a fatal disconnect instead of a SQL
 * error. Further tests cover the text logged in place of the SQL, the session without settings,
 * and the cache key.
 */
#include "VeltoPGSession.h"
#include "LogCapture.h"
#include "PgTestCluster.h"
#include "RecordingSessionDelegate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <thread>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// A session on this test's own database, with a recording delegate and the log captured.
class SessionTest : public ::testing::Test {
protected:
    // The session is built here because m_db is declared earlier and already holds its settings.
    // The delegate is passed as a raw pointer to a member that is declared before m_session, so it
    // is destroyed after the session.
    SessionTest() : m_session(std::make_shared<VeltoPGSession>(m_db.plainSettings())) {
        m_session->setDelegate(&m_delegate);
    }

    // Host and database as they appear in the connect, disconnect and error log lines.
    std::string description() const { return m_db.name() + " on 127.0.0.1"; }
    // The logged connection string: every clause but the password's.
    std::string loggedConnectionString() const {
        // Compared whole against a log line, so every space counts; the password clause is left
        // out of the expected text.
        return " host=127.0.0.1  dbname=" + m_db.name() + "  user=" + PgTestCluster::shared().plainUser() +
               "  port=" + std::to_string(PgTestCluster::shared().port()) +
               "  sslmode=verify-full  sslrootcert=" + PgTestCluster::shared().caCert() + "  connect_timeout=15 ";
    }
    // Gives "" when there is no result, so a comparison fails instead of dereferencing null.
    std::string backendPid() {
        auto result = m_session->execute("SELECT pg_backend_pid() AS pid");
        return valueInRow(lastRow(result), "pid").value_or("");
    }
    void connected() {
        ASSERT_TRUE(m_session->connect()) << m_session->connectionError().value_or("");
        // Drops the connect lines so a test sees only the lines its own statements produce.
        m_log.clear();
    }
    void expectDelegateSilent() const {
        EXPECT_EQ(m_delegate.fatalDisconnects, 0);
        EXPECT_TRUE(m_delegate.sqlErrors.empty());
    }
    void expectPasswordNeverLogged() const {
        for (const auto& line : m_log.lines()) {
            // Each captured line is searched for the password of the cluster's client.
            EXPECT_EQ(line.find(PgTestCluster::shared().clientPassword()), std::string::npos) << line;
        }
    }

    TestDatabase m_db;
    RecordingSessionDelegate m_delegate;
    std::shared_ptr<VeltoPGSession> m_session;
    LogCapture m_log;
};

// "%gms to execute <sql>" with a number as %g writes it: at most six significant digits, no trailing zeros.
void expectTimingLine(const std::string& line, const std::string& sql) {
    // Group 2 is the integer part, group 3 a fraction whose last digit is non-zero (no trailing
    // zeros), group 4 an optional exponent, and group 5 the SQL.
    static const std::regex shape(R"(Debug: (([0-9]+)(\.[0-9]*[1-9])?(e[-+][0-9]{2,})?)ms to execute (.*))");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, shape)) << line;
    EXPECT_EQ(m[5].str(), sql);
    // Joins the integer part and the fraction digits: "12.5" gives "125", and "0.00123" gives
    // "000123".
    std::string digits = m[2].str() + (m[3].matched ? m[3].str().substr(1) : "");
    // Strips leading zeros, so "000123" becomes "123" with 3 significant digits; for "0",
    // find_first_not_of gives npos, the min caps it at the size, and the whole string is erased.
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
    EXPECT_LE(digits.size(), 6u) << line;
}

TEST_F(SessionTest, executeWhileClosedIsRefusedWithoutConnectingOrTellingTheDelegate) {
    EXPECT_EQ(m_session->execute("SELECT 1"), nullptr);
    EXPECT_THAT(m_log.lines(),
                ElementsAre("Debug: Refusing to execute a query when we're not connected. Query is SELECT 1"));
    EXPECT_FALSE(m_session->isConnected());
    EXPECT_FALSE(m_session->lastError().empty()); // libpq's text for a missing connection
    expectDelegateSilent();
}

TEST_F(SessionTest, aStatementWithALoggedStandInRunsAsWrittenAndIsLoggedOnlyAsTheStandIn) {
    // The second argument is the text that is logged; even the refusal line shows it instead of
    // the SQL.
    EXPECT_EQ(m_session->execute("SELECT 'secret' AS x", "SELECT <withheld>"), nullptr);
    EXPECT_THAT(m_log.lines(),
                ElementsAre("Debug: Refusing to execute a query when we're not connected. Query is SELECT <withheld>"));
    connected();
    // The server runs the first argument, as the value "secret" shows.
    auto result = m_session->execute("SELECT 'secret' AS x", "SELECT <withheld>");
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(valueInRow(lastRow(result), "x"), "secret");
    ASSERT_EQ(m_log.lines().size(), 1u);
    expectTimingLine(m_log.lines()[0], "SELECT <withheld>");
}

// The server's error about a statement with a withheld part quotes that part, in its context lines and
// sometimes in the message itself; neither the log nor the delegate may get it.
TEST_F(SessionTest, aFailingStatementWithAStandInKeepsTheWithheldPartOutOfTheErrorToo) {
    struct Case {
        const char* sql;
        const char* logged;
        const char* expectedStart; // the first line of the server's message, with the stand-in in place
    };
    const Case cases[] = {
        // Context line only: the function does not exist; LINE 1 quotes the statement.
        {"SELECT * FROM no_such_function(4242, '{1717,2323}')", "SELECT * FROM no_such_function(4242, <choices>)",
         "ERROR:  function no_such_function(integer, unknown) does not exist"},
        // The message itself quotes the value, without its quotes.
        {"SELECT '{1717,2323'::integer[]", "SELECT <choices>::integer[]",
         "ERROR:  malformed array literal: \"<choices>\""},
    };
    for (const Case& c : cases) {
        // Reconnects on each pass because a SQL error ends the connection.
        connected();
        m_delegate.sqlErrors.clear();
        // The second argument replaces the part of the SQL that holds the array text.
        EXPECT_EQ(m_session->execute(c.sql, c.logged), nullptr) << c.sql;
        ASSERT_EQ(m_delegate.sqlErrors.size(), 1u) << c.sql;
        EXPECT_THAT(m_delegate.sqlErrors[0], StartsWith(c.expectedStart));
        // The log and the delegate's message are checked together: neither may hold 1717 or 2323,
        // which appear only in the withheld part.
        std::vector<std::string> seen = m_log.lines();
        seen.push_back(m_delegate.sqlErrors[0]);
        for (const auto& line : seen) {
            EXPECT_EQ(line.find("1717"), std::string::npos) << line;
            EXPECT_EQ(line.find("2323"), std::string::npos) << line;
        }
    }
    // Without a stand-in the server's whole message, context lines included, is passed on as it came.
    connected();
    m_delegate.sqlErrors.clear();
    EXPECT_EQ(m_session->execute("SELECT '{1717,x}'::integer[]"), nullptr);
    ASSERT_EQ(m_delegate.sqlErrors.size(), 1u);
    EXPECT_THAT(m_delegate.sqlErrors[0], HasSubstr("LINE 1: SELECT '{1717,x}'::integer[]"));
}

TEST_F(SessionTest, connectLogsTheStringWithoutPasswordAndSecondConnectBypasses) {
    ASSERT_TRUE(m_session->connect());
    EXPECT_THAT(m_log.lines(),
                ElementsAre(loggedConnectionString(), "Debug: Successfully connected to " + description()));
    const std::string pid = backendPid();
    ASSERT_FALSE(pid.empty());

    m_log.clear();
    // The second connect reuses the open connection: it logs a bypass, and the backend pid stays
    // the same.
    EXPECT_TRUE(m_session->connect());
    EXPECT_THAT(m_log.lines(), ElementsAre("Debug: Bypassing connection to " + description() +
                                           " because a connection is already established"));
    EXPECT_EQ(backendPid(), pid);
    expectPasswordNeverLogged();
}

TEST_F(SessionTest, successfulStatementIsLoggedWithItsTimeAndSql) {
    connected();
    const std::string sql = "SELECT 41 + 1 AS answer";
    auto result = m_session->execute(sql);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(valueInRow(lastRow(result), "answer"), "42");
    ASSERT_EQ(m_log.lines().size(), 1u);
    expectTimingLine(m_log.lines()[0], sql);
    EXPECT_TRUE(m_session->isConnected());
}

TEST_F(SessionTest, emptyStatementGivesAResultWithoutRows) {
    connected();
    auto result = m_session->execute("");
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->resultCount(), 0);
    EXPECT_TRUE(result->resultsArray().empty());
    EXPECT_TRUE(m_session->isConnected());
    expectDelegateSilent();
}

TEST_F(SessionTest, sqlErrorIsToldToTheDelegateAndEndsTheConnection) {
    connected();
    // A SQL error is reported to the delegate as an SQL error, not as a fatal disconnect, and the
    // session logs it and then disconnects.
    EXPECT_EQ(m_session->execute("SELEC 1"), nullptr);
    ASSERT_EQ(m_delegate.sqlErrors.size(), 1u);
    const std::string error = m_delegate.sqlErrors[0];
    EXPECT_THAT(error, HasSubstr("syntax error at or near \"SELEC\""));
    EXPECT_EQ(m_delegate.fatalDisconnects, 0);
    EXPECT_THAT(m_log.lines(), ElementsAre("Debug: SQL Error: " + error, "Debug: Disconnected from " + description()));
    EXPECT_FALSE(m_session->isConnected());

    m_log.clear();
    // The next statement is refused because of the disconnect, and the delegate hears nothing
    // more.
    EXPECT_EQ(m_session->execute("SELECT 1"), nullptr);
    EXPECT_THAT(m_log.lines(),
                ElementsAre("Debug: Refusing to execute a query when we're not connected. Query is SELECT 1"));
    EXPECT_EQ(m_delegate.sqlErrors.size(), 1u);
    EXPECT_EQ(m_delegate.fatalDisconnects, 0);
}

TEST_F(SessionTest, sqlErrorWithoutDelegateStillEndsTheConnection) {
    // With no delegate, the error is still logged and the connection still ends.
    m_session->setDelegate(nullptr);
    connected();
    EXPECT_EQ(m_session->execute("SELECT * FROM no_such_table"), nullptr);
    EXPECT_THAT(m_log.lines(),
                ElementsAre(StartsWith("Debug: SQL Error: "), "Debug: Disconnected from " + description()));
    EXPECT_THAT(m_log.lines()[0], HasSubstr("relation \"no_such_table\" does not exist"));
    EXPECT_FALSE(m_session->isConnected());
}

TEST_F(SessionTest, killedBackendIsResetAndTheStatementRetriedSilently) {
    connected();
    const std::string pidBefore = backendPid();
    // Ends the server processes for this database so that the session's next statement finds its
    // connection lost.
    ASSERT_GE(m_db.terminateBackends(), 1);
    m_log.clear();

    const std::string sql = "SELECT pg_backend_pid() AS pid";
    // The session detects the loss, resets, and retries the same SQL; a different pid proves the
    // answer came from a new backend.
    auto result = m_session->execute(sql);
    ASSERT_NE(result, nullptr);
    const auto pidAfter = valueInRow(lastRow(result), "pid");
    ASSERT_TRUE(pidAfter.has_value());
    EXPECT_NE(*pidAfter, pidBefore);

    const auto lines = m_log.lines();
    // Expected in order: detection, reconnect, reset success, and the timing line of the retried
    // statement.
    ASSERT_EQ(lines.size(), 4u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[0], "Debug: Disconnect detected. Attempting to reset.");
    EXPECT_EQ(lines[1], "Debug: Successfully connected to " + description());
    EXPECT_EQ(lines[2], "Debug: Reset successful.");
    expectTimingLine(lines[3], sql);
    EXPECT_TRUE(m_session->isConnected());
    expectDelegateSilent();
    expectPasswordNeverLogged();
}

TEST_F(SessionTest, stoppedServerMakesTheResetFailAndTheSessionFatallyDisconnected) {
    connected();
    {
        // While this object is in scope the reset cannot reach the server, so it fails and the
        // delegate receives exactly one fatal disconnect.
        ServerStopped stopped;
        EXPECT_EQ(m_session->execute("SELECT 1"), nullptr);
        EXPECT_EQ(m_delegate.fatalDisconnects, 1);
        EXPECT_TRUE(m_delegate.sqlErrors.empty());
        ASSERT_TRUE(m_session->connectionError().has_value());
        const std::string connectionError = *m_session->connectionError();
        EXPECT_FALSE(connectionError.empty());
        EXPECT_THAT(m_log.lines(),
                    ElementsAre("Debug: Disconnect detected. Attempting to reset.",
                                "Debug: There was an error connecting to " + description() + ": " + connectionError,
                                "Debug: Reset failed."));
        EXPECT_FALSE(m_session->isConnected());

        // The next statement is refused at once: the failed reset left no handle behind.
        m_log.clear();
        EXPECT_EQ(m_session->execute("SELECT 1"), nullptr);
        EXPECT_THAT(m_log.lines(),
                    ElementsAre("Debug: Refusing to execute a query when we're not connected. Query is SELECT 1"));
        EXPECT_EQ(m_delegate.fatalDisconnects, 1);
    }
    // Whoever needs the database next connects again.
    const auto errorBefore = m_session->connectionError();
    EXPECT_TRUE(m_session->connect());
    // A successful connect leaves the earlier connection error in place rather than clearing it.
    EXPECT_EQ(m_session->connectionError(), errorBefore);
    expectPasswordNeverLogged();
}

TEST_F(SessionTest, retryRefusedOnTheRestoredConnectionStillCountsAsFatal) {
    connected();
    ASSERT_GE(m_db.terminateBackends(), 1);
    m_log.clear();

    // The reset itself succeeds, but the retried "SELEC 1" fails. That case is logged as "Reset
    // failed" and counted as fatal, not as a SQL error.
    EXPECT_EQ(m_session->execute("SELEC 1"), nullptr);
    EXPECT_EQ(m_delegate.fatalDisconnects, 1);
    EXPECT_TRUE(m_delegate.sqlErrors.empty());
    EXPECT_THAT(m_log.lines(), ElementsAre("Debug: Disconnect detected. Attempting to reset.",
                                           "Debug: Successfully connected to " + description(), "Debug: Reset failed.",
                                           "Debug: Disconnected from " + description()));
    EXPECT_FALSE(m_session->isConnected());
}

TEST_F(SessionTest, failedConnectKeepsItsErrorAfterALaterSuccess) {
    const std::string goodPassword = *m_session->connectionSettings()->password();
    // The password holds a word that the loop below searches for, so a log line that leaked it
    // would be caught.
    m_session->connectionSettings()->setPassword("wrong 'made-up' pw");
    EXPECT_FALSE(m_session->connect());
    ASSERT_TRUE(m_session->connectionError().has_value());
    const std::string error = *m_session->connectionError();
    EXPECT_THAT(error,
                HasSubstr("password authentication failed for user \"" + PgTestCluster::shared().plainUser() + "\""));
    EXPECT_THAT(m_log.lines(), ElementsAre(loggedConnectionString(),
                                           "Debug: There was an error connecting to " + description() + ": " + error));
    EXPECT_FALSE(m_session->isConnected());
    for (const auto& line : m_log.lines()) {
        EXPECT_EQ(line.find("made-up"), std::string::npos) << line;
    }

    m_session->connectionSettings()->setPassword(goodPassword);
    EXPECT_TRUE(m_session->connect());
    // The error from the failed attempt outlives the later success.
    EXPECT_EQ(m_session->connectionError(), error);
    expectDelegateSilent();
}

TEST_F(SessionTest, refusedDatabaseFailsToConnect) {
    PgTestCluster::shared().refuseConnections(m_db.name(), true);
    EXPECT_FALSE(m_session->connect());
    // Refusal is switched off before any assertion, so a failing check cannot leave the database
    // refusing connections.
    PgTestCluster::shared().refuseConnections(m_db.name(), false);
    EXPECT_THAT(m_session->connectionError().value_or(""), HasSubstr("is not currently accepting connections"));
    EXPECT_FALSE(m_session->isConnected());
    EXPECT_TRUE(m_session->connect());
}

TEST_F(SessionTest, disconnectLogsOnlyWhenConnected) {
    m_session->disconnect();
    EXPECT_TRUE(m_log.lines().empty());
    connected();
    m_session->disconnect();
    EXPECT_THAT(m_log.lines(), ElementsAre("Debug: Disconnected from " + description()));
    EXPECT_FALSE(m_session->isConnected());
    // resetConnection returns false because disconnect left no handle.
    EXPECT_FALSE(m_session->resetConnection()); // no handle left to reset
}

TEST_F(SessionTest, destroyingTheSessionFinishesItsConnection) {
    connected();
    const std::string pid = backendPid();
    ASSERT_FALSE(pid.empty());
    // Drops the only shared_ptr, so the session is destroyed and closes its connection.
    m_session.reset();
    // The backend ends once it has read the client's goodbye; wait for that, bounded.
    bool gone = false;
    // Polls pg_stat_activity up to 500 times at 10 ms, about 5 s, until the backend's pid is gone.
    for (int i = 0; i < 500 && !gone; ++i) {
        gone = m_db.superQuery("SELECT count(*) AS n FROM pg_stat_activity WHERE pid = " + pid)[0]["n"] == "0";
        if (!gone) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    EXPECT_TRUE(gone);
}

TEST(SessionWithoutSettings, refusesToConnectAndHasNoCacheKey) {
    LogCapture log;
    // Null settings: connect is refused with a log line, and there is no cache key.
    VeltoPGSession session(nullptr);
    EXPECT_FALSE(session.connect());
    EXPECT_THAT(log.lines(), ElementsAre("Debug: Refusing to connect with nil connectionSettings object."));
    EXPECT_EQ(session.uniqueSessionCacheKey(), std::nullopt);
    EXPECT_FALSE(session.isConnected());
}

TEST_F(SessionTest, cacheKeyIsTheSettingsKey) {
    // The key takes the form database@host:port.
    EXPECT_EQ(m_session->uniqueSessionCacheKey(),
              m_db.name() + "@127.0.0.1:" + std::to_string(PgTestCluster::shared().port()));
}

} // namespace
