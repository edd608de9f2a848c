// The harness itself: every database test relies on these faults being real.
#include "PgTestCluster.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <memory>

namespace {

// Owns one libpq connection for a test's scope; PQconnectdb blocks until the login succeeds or
// fails, and the destructor finishes it either way, so after a refused login PQerrorMessage(c)
// stays readable until the Conn goes.
struct Conn {
    explicit Conn(const std::string& info) : c(PQconnectdb(info.c_str())) {}
    ~Conn() { PQfinish(c); }
    bool ok() const { return PQstatus(c) == CONNECTION_OK; }
    // True when the statement ran.
    bool exec(const std::string& sql) {
        PGresult* r = PQexec(c, sql.c_str());
        // A SELECT yields PGRES_TUPLES_OK and a statement without rows yields PGRES_COMMAND_OK; an
        // error, or a connection the server has dropped, gives neither and counts as not run.
        const bool good = PQresultStatus(r) == PGRES_TUPLES_OK || PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
        return good;
    }
    PGconn* c;
};

TEST(PgTestCluster, eachTestDatabaseIsSeparateAndDroppedAfterwards) {
    // Kept outside the block: once both databases are destroyed, only pg_database can tell whether
    // the first was dropped.
    std::string firstName;
    {
        TestDatabase a;
        TestDatabase b;
        firstName = a.name();
        EXPECT_NE(a.name(), b.name());
        a.superQuery("CREATE TABLE only_in_a(x int)");
        // Values come back as text, so the count is compared with "0": the table made in a must
        // not be visible from b.
        EXPECT_EQ(b.superQuery("SELECT count(*) AS n FROM pg_class WHERE relname = 'only_in_a'").at(0).at("n"), "0");
    }
    // Asked through the postgres database, since the dropped one can no longer be connected to.
    auto rows = PgTestCluster::shared().superQuery(
        "postgres", "SELECT count(*) AS n FROM pg_database WHERE datname = '" + firstName + "'");
    EXPECT_EQ(rows.at(0).at("n"), "0");
}

TEST(PgTestCluster, clientRoleLogsInWithAPasswordThatNeedsQuoting) {
    TestDatabase db;
    const auto& password = PgTestCluster::shared().clientPassword();
    // Checked before connecting, so the test fails if the password stops containing a space and a
    // quote, the characters clientConnInfo must quote and escape.
    EXPECT_NE(password.find(' '), std::string::npos);
    EXPECT_NE(password.find('\''), std::string::npos);
    Conn conn(db.clientConnInfo());
    EXPECT_TRUE(conn.ok()) << PQerrorMessage(conn.c);
}

// Over TCP the server takes only TLS whose certificate the harness's CA vouches for, from devices and officials
// alike; in clear it turns everyone away before any password is asked for.
struct TcpLogin {
    const char* name;
    bool asOfficial;
    const char* extra;    // keywords that override the harness's own (libpq takes the last of each)
    bool trustsForeignCa; // the client checks the server against a CA that did not sign its certificate
    const char* refusal;  // part of libpq's error, or null when the login is accepted
};

class TcpLogins : public ::testing::TestWithParam<TcpLogin> {};

TEST_P(TcpLogins, takeOnlyVerifiedTls) {
    const TcpLogin& c = GetParam();
    TestDatabase db;
    auto& cluster = PgTestCluster::shared();
    // Appended after the harness's keywords and extra, so libpq takes this sslrootcert over the
    // harness's own.
    const std::string rootCert = c.trustsForeignCa ? " sslrootcert='" + cluster.foreignCaCert() + "'" : "";
    Conn conn((c.asOfficial ? db.adminConnInfo() : db.clientConnInfo()) + c.extra + rootCert);
    if (c.refusal != nullptr) {
        EXPECT_FALSE(conn.ok());
        EXPECT_NE(std::string(PQerrorMessage(conn.c)).find(c.refusal), std::string::npos) << PQerrorMessage(conn.c);
        return;
    }
    ASSERT_TRUE(conn.ok()) << PQerrorMessage(conn.c);
    // The server reports session_authorization, which shows the role the login became.
    EXPECT_EQ(std::string(PQparameterStatus(conn.c, "session_authorization")),
              c.asOfficial ? cluster.adminUser() : cluster.clientUser());
    EXPECT_EQ(PQsslInUse(conn.c), 1);
    EXPECT_EQ(std::string(PQsslAttribute(conn.c, "protocol")), "TLSv1.3");
}

INSTANTIATE_TEST_SUITE_P(
    PgTestCluster, TcpLogins,
    ::testing::Values(TcpLogin{"deviceWithTheHarnessCa", false, "", false, nullptr},
                      TcpLogin{"officialWithTheHarnessCa", true, "", false, nullptr},
                      TcpLogin{"deviceByTheServersHostName", false, " host=localhost", false, nullptr},
                      TcpLogin{"deviceInClear", false, " sslmode=disable", false, "no encryption"},
                      TcpLogin{"officialInClear", true, " sslmode=disable", false, "no encryption"},
                      TcpLogin{"deviceTrustingAnotherCa", false, "", true, "certificate verify failed"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PgTestCluster, terminatedBackendLeavesTheConnectionBroken) {
    TestDatabase db;
    Conn conn(db.clientConnInfo());
    ASSERT_TRUE(conn.ok());
    ASSERT_TRUE(conn.exec("SELECT 1"));
    // One backend is expected because conn is the only session on this fresh database.
    EXPECT_EQ(db.terminateBackends(), 1);
    EXPECT_FALSE(conn.exec("SELECT 1"));
    EXPECT_NE(PQstatus(conn.c), CONNECTION_OK);
}

TEST(PgTestCluster, stoppedServerRefusesAndStartedServerServesAgain) {
    TestDatabase db;
    auto& cluster = PgTestCluster::shared();
    cluster.stopServer();
    {
        // Scoped so the failed connection is finished before the server starts again.
        Conn down(db.clientConnInfo());
        EXPECT_FALSE(down.ok());
    }
    cluster.startServer();
    Conn up(db.clientConnInfo());
    EXPECT_TRUE(up.ok()) << PQerrorMessage(up.c);
}

TEST(PgTestCluster, refusedConnectionsComeBackWhenAllowed) {
    TestDatabase db;
    auto& cluster = PgTestCluster::shared();
    // Refusal is per database; the refused connection is opened and finished inside the block
    // while it holds.
    cluster.refuseConnections(db.name(), true);
    {
        Conn refused(db.clientConnInfo());
        EXPECT_FALSE(refused.ok());
    }
    cluster.refuseConnections(db.name(), false);
    Conn allowed(db.clientConnInfo());
    EXPECT_TRUE(allowed.ok()) << PQerrorMessage(allowed.c);
}

} // namespace
