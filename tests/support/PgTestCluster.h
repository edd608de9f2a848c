#pragma once

#include "VeltoPGConnectionSettings.h"
#include "VeltoTypes.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct pg_conn;

// The limits of a pooler in front of the test server (PgTestCluster::startPooler).
struct PoolerLimits {
    int serverConnections = 20;    // server connections in all (max_db_connections)
    int perLogin = 2;              // server connections per login (default_pool_size); a device's role allows 2
    bool checkBeforeReuse = false; // test every server connection before handing it out (server_check_delay 0)
    // Log in to the server as the one role jov_pooled_device for every device (one pool of serverConnections)
    // instead of as each device itself (a pool per device of perLogin).
    bool oneServerLogin = false;
};

// The test run's private PostgreSQL 15 cluster (started by the "pgcluster" CTest fixture) and the
// real faults tests may cause on it. Each test works in its own database cloned from a template that
// holds whatever server/ installs (with or without the demo election).
class PgTestCluster {
public:
    // The cluster described by the file named in $JOV_TEST_PGENV. Fails the test (GTest) when absent.
    static PgTestCluster& shared();

    // Start/stop the fixture cluster (used by the jov-pgcluster tool).
    static int startFixture(const std::string& envFile, const std::string& serverDir);
    static int stopFixture(const std::string& envFile);

    int port() const { return m_port; }
    std::string socketDir() const { return m_dir + "/sock"; }
    // The server's socket file in socketDir(), where it takes connections without TLS.
    std::string serverSocket() const { return socketDir() + "/.s.PGSQL." + std::to_string(m_port); }
    const std::string& clientUser() const { return m_clientUser; }
    // A login of no device (with the client's password): the server's guard on device logins does not judge
    // it, so the database layer's own tests run any SQL through it.
    const std::string& plainUser() const { return m_plainUser; }
    const std::string& clientPassword() const { return m_clientPassword; }
    const std::string& adminUser() const { return m_adminUser; }
    const std::string& adminPassword() const { return m_adminPassword; }
    const std::string& superUser() const { return m_superUser; }
    bool serverInstalled() const { return m_serverInstalled; }
    // Where the server's programs are (pg_dump, psql, ...).
    const std::string& binDir() const { return m_binDir; }
    // The server takes connections over TCP only with TLS. Its certificate names 127.0.0.1 and localhost and
    // comes from this CA (a device's sslrootcert); the foreign CA signed nothing the server shows.
    const std::string& caCert() const { return m_caCert; }
    const std::string& foreignCaCert() const { return m_foreignCaCert; }

    // A libpq connection string for the superuser (over the private socket) to `database`.
    std::string superConnInfo(const std::string& database) const;
    // Runs SQL as the superuser; returns the rows of the last statement. Fails the test on error.
    std::vector<ResultRow> superQuery(const std::string& database, const std::string& sql) const;
    // Runs SQL on an open libpq connection: the rows of the last statement, or absent with `error` (and
    // `sqlState`, when given) set. Fails no test: a refused statement may be the answer a test expects.
    static std::optional<std::vector<ResultRow>> query(pg_conn* connection, const std::string& sql, std::string& error,
                                                       std::string* sqlState = nullptr);

    // Faults.
    // Ends every backend of `database` except the caller's own (pg_terminate_backend).
    int terminateBackends(const std::string& database) const;
    void stopServer();  // pg_ctl stop -m fast; waits
    void startServer(); // pg_ctl start; waits until it accepts connections
    // A crash and a restart: pg_ctl stop -m immediate (no checkpoint, every backend gone at once, as on a
    // power cut of the server process), then startServer() (which recovers from the write-ahead log).
    void crashServer();
    void refuseConnections(const std::string& database, bool refuse) const; // ALLOW_CONNECTIONS

    std::string serverLog() const; // the server's log so far, for diagnosing a failure

    // PgBouncer in front of this server, as a larger site runs it: transaction pooling; devices log in with
    // SCRAM and their own secrets (looked up through server/pooler/auth_query.sql, installed in every test
    // database) and reach the server as themselves, one pool per login; TLS on both sides with this run's
    // certificates (verify-full against caCert() works through it as directly).
    // Starts one on a free loopback port and returns the port. Fails the test (with pgbouncer's log) when it
    // does not start. `stopAtExit`: stopped when this process ends (the fixture's cleanup stops the others).
    int startPooler(const PoolerLimits& limits = {}, bool stopAtExit = true);
    void stopPooler();
    int poolerPort() const { return m_poolerPort; }
    // The limits the running pooler was started with.
    const PoolerLimits& poolerLimits() const { return m_poolerLimits; }
    std::string poolerLog() const;
    // A connection string or settings for this server over TCP, led through the pooler instead.
    std::string throughPooler(const std::string& conninfo) const;
    std::shared_ptr<VeltoPGConnectionSettings> throughPooler(const VeltoPGConnectionSettings& settings) const;

private:
    int m_port = 0;
    std::string m_dir;
    std::string m_binDir;
    std::string m_clientUser = "velto_admin";
    std::string m_plainUser = "jov_test_plain";
    std::string m_clientPassword;
    std::string m_adminUser = "jov_official";
    std::string m_adminPassword;
    std::string m_superUser = "jov_test_super";
    bool m_serverInstalled = false;
    std::string m_caCert;
    std::string m_foreignCaCert;

    int runAsServerUser(const std::string& command) const;
    int m_poolerPort = 0;
    PoolerLimits m_poolerLimits;
    std::string m_poolerDir;
};

// One test's own database, cloned from the template; dropped (with its connections) when destroyed.
class TestDatabase {
public:
    // withDemo: clone the template that also holds the demo election.
    explicit TestDatabase(bool withDemo = false);
    // A clone under that name (the program's own voting database, for a test that runs the program itself); one
    // left of that name by an earlier run is dropped first.
    TestDatabase(bool withDemo, const std::string& name);
    // Only a fresh name: the database is not created (a test installs it itself), but it is dropped all the same.
    struct NotCreated {};
    explicit TestDatabase(NotCreated);
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    const std::string& name() const { return m_name; }
    // Connection settings of the client role (velto_admin) to this database over 127.0.0.1 with the client
    // password, over TLS that checks the server's certificate against the harness's CA (verify-full).
    std::shared_ptr<VeltoPGConnectionSettings> clientSettings() const;
    // The same for the plain login (PgTestCluster::plainUser), for tests of the database layer itself.
    std::shared_ptr<VeltoPGConnectionSettings> plainSettings() const;
    // A libpq connection string for the client role / the admin role (both over verified TLS, as above) / the
    // superuser (over the private socket).
    std::string clientConnInfo() const;
    std::string adminConnInfo() const;
    std::string superConnInfo() const;
    // Superuser SQL in this database.
    std::vector<ResultRow> superQuery(const std::string& sql) const;
    int terminateBackends() const;

private:
    void clone(bool withDemo);
    std::string m_name;
};

// Stops the test run's server for a while; it runs again when the guard goes (or at restart()),
// whatever the test did, so one failing test cannot leave the server down for the others.
class ServerStopped {
public:
    ServerStopped() { PgTestCluster::shared().stopServer(); }
    ~ServerStopped() { restart(); }
    ServerStopped(const ServerStopped&) = delete;
    ServerStopped& operator=(const ServerStopped&) = delete;
    void restart() {
        if (!m_restarted) {
            m_restarted = true;
            PgTestCluster::shared().startServer();
        }
    }

private:
    bool m_restarted = false;
};
