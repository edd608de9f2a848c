/*
 * Sets up and drives the PostgreSQL cluster the database tests share. startFixture() creates a
 * throw-away cluster with TLS and installs the voting database into two templates. It then writes
 * their description (directory, port, passwords, certificates) to an env file, and stopFixture()
 * tears everything down from that file. In test processes, shared() reads the same file into one
 * PgTestCluster, whose helpers run superuser SQL, stop, crash or restart the server, and start a
 * PgBouncer in front of it. TestDatabase clones a template under a unique name for one test and
 * drops the clone when destroyed.
 */
#include "PgTestCluster.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

// The two databases every TestDatabase is cloned from: the installed voting database without and
// with the demo election.
const char* const kTemplate = "jov_template";
const char* const kDemoTemplate = "jov_template_demo";
// Relies on lastval() giving the id the previous INSERT drew from a sequence. The second statement
// links the new individual to the current session; the third opens a tally row for the new
// candidate in every book of the current round.
const char* const kNamelessCandidate =
    "INSERT INTO public.fmindividual (firstname, lastname) VALUES (NULL, NULL);"
    "INSERT INTO vote.candidate (session_id, individual_id) SELECT id, lastval() FROM vote.voting_session "
    "WHERE is_current;"
    "INSERT INTO vote.candidate_tally (session_id, round_number, shard, candidate_id) "
    "SELECT b.session_id, b.round_number, b.shard, lastval() FROM vote.round_books AS b "
    "JOIN vote.voting_session AS s ON s.id = b.session_id AND s.round_number = b.round_number WHERE s.is_current;";

// Quotes for sh: each single quote becomes '\'' (close, escaped quote, reopen), so any text stays
// one word; e.g. a'b becomes 'a'\''b'.
std::string shellQuote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

// A value in a libpq connection string, quoted whatever it holds.
std::string connValue(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + "'";
}

// Embedded double quotes are doubled, e.g. a"b becomes "a""b", so the name keeps its case and
// every character.
std::string sqlIdent(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        out += c;
        if (c == '"') {
            out += '"';
        }
    }
    return out + "\"";
}

// Embedded single quotes are doubled, e.g. it's becomes 'it''s'.
std::string sqlLiteral(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        out += c;
        if (c == '\'') {
            out += '\'';
        }
    }
    return out + "'";
}

// The alphabet leaves out l, I, O, 0 and 1 and has 57 characters. sizeof counts the terminating
// NUL, so the last index drawn is sizeof - 2 = 56.
std::string randomToken(std::size_t length) {
    static const char alphabet[] = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    std::random_device rd;
    std::uniform_int_distribution<std::size_t> pick(0, sizeof(alphabet) - 2);
    std::string s;
    for (std::size_t i = 0; i < length; ++i) {
        s += alphabet[pick(rd)];
    }
    return s;
}

// Passwords with a blank, a quote and a backslash, so every layer that carries them must quote them right.
std::string makePassword() {
    // 14 + 4 + 4 = 22 characters, none of them a semicolon, which lets startFixture split its SQL
    // at ';'.
    return randomToken(14) + " q'\\" + randomToken(4);
}

// Binds port 0 on loopback and reads back the port the system chose; the socket is closed again
// before the server or pooler takes the port.
int freeLoopbackPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        throw std::runtime_error("socket() failed");
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        throw std::runtime_error("bind() failed");
    }
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

// Splits each line at its first '=', so values may hold '='. Lines without one are skipped, a
// later key overwrites an earlier one, and a missing file yields an empty map.
std::map<std::string, std::string> readEnvFile(const std::string& path) {
    std::map<std::string, std::string> env;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        auto eq = line.find('=');
        if (eq != std::string::npos) {
            env[line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    return env;
}

// The whole file as text, empty when it cannot be opened.
std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Deleters for unique_ptr, so connections are finished and results cleared on every return path.
struct ConnCloser {
    void operator()(PGconn* c) const noexcept { PQfinish(c); }
};
struct ResultClearer {
    void operator()(PGresult* r) const noexcept { PQclear(r); }
};

// Runs SQL on a fresh connection; the rows of the last statement, or absent with `error` set.
std::optional<std::vector<ResultRow>> runQuery(const std::string& conninfo, const std::string& sql,
                                               std::string& error) {
    // The connection is finished when the function returns, on failure as well.
    std::unique_ptr<PGconn, ConnCloser> conn(PQconnectdb(conninfo.c_str()));
    if (PQstatus(conn.get()) != CONNECTION_OK) {
        error = PQerrorMessage(conn.get());
        return std::nullopt;
    }
    return PgTestCluster::query(conn.get(), sql, error);
}

// As root, initdb, pg_ctl and pgbouncer are run as the postgres account (see runAsServerUser).
bool isRoot() {
    return ::geteuid() == 0;
}

// Whether something accepts TCP connections on the loopback port.
bool acceptsConnections(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    // Only a completed connect counts; nothing is sent.
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

// Ends the process named in a pid file (TERM, then KILL after 5 s) and waits until it has gone.
void stopPidFile(const std::string& pidFile) {
    std::ifstream in(pidFile);
    pid_t pid = 0;
    // An absent, unreadable or non-positive pid file stops nothing and is left in place.
    if (!(in >> pid) || pid <= 0) {
        return;
    }
    ::kill(pid, SIGTERM);
    // kill with signal 0 only tests that the process still exists; 100 checks 50 ms apart make the
    // 5 s.
    for (int i = 0; i < 100 && ::kill(pid, 0) == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (::kill(pid, 0) == 0) {
        ::kill(pid, SIGKILL);
    }
    // The pid file is removed whatever happened; the error_code keeps a failed removal from
    // throwing.
    std::error_code ec;
    std::filesystem::remove(pidFile, ec);
}

// The poolers this process started and must stop when it ends.
std::vector<std::string>& poolersToStop() {
    static std::vector<std::string> pidFiles;
    return pidFiles;
}

void chownToServerUser(const std::string& path) {
    // Only as root, and only when a postgres account exists; otherwise the path keeps its owner.
    if (passwd* pw = isRoot() ? ::getpwnam("postgres") : nullptr) {
        if (::chown(path.c_str(), pw->pw_uid, pw->pw_gid) != 0) {
            std::perror("chown");
        }
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------

int PgTestCluster::runAsServerUser(const std::string& command) const {
    // initdb and the server refuse to run as root; as root we run them as the postgres account.
    const std::string full = isRoot() ? "runuser -u postgres -- sh -c " + shellQuote(command) : command;
    // Returns std::system's status, not the command's plain exit code; callers compare it only
    // with 0.
    return std::system(full.c_str());
}

PgTestCluster& PgTestCluster::shared() {
    // Built once, on first use, from the env file startFixture wrote, and never deleted. Throws
    // when the variable or the file's DIR is missing; std::stoi also throws on a missing or
    // non-numeric PORT.
    static PgTestCluster* cluster = [] {
        auto* c = new PgTestCluster();
        const char* envPath = std::getenv("JOV_TEST_PGENV");
        if (envPath == nullptr) {
            throw std::runtime_error("JOV_TEST_PGENV is not set: run database tests through ctest");
        }
        auto env = readEnvFile(envPath);
        if (env.count("DIR") == 0) {
            throw std::runtime_error(std::string("no test cluster described in ") + envPath +
                                     ": the pgcluster_start fixture did not run or failed");
        }
        c->m_dir = env["DIR"];
        c->m_port = std::stoi(env["PORT"]);
        c->m_binDir = env["BINDIR"];
        c->m_clientPassword = env["CLIENT_PASSWORD"];
        c->m_adminPassword = env["ADMIN_PASSWORD"];
        // Only the literal value 1 counts as installed.
        c->m_serverInstalled = env["INSTALLED"] == "1";
        c->m_caCert = env["CA_CERT"];
        c->m_foreignCaCert = env["FOREIGN_CA_CERT"];
        return c;
    }();
    return *cluster;
}

std::optional<std::vector<ResultRow>> PgTestCluster::query(PGconn* connection, const std::string& sql,
                                                           std::string& error, std::string* sqlState) {
    // PQexec runs all statements of sql in one implicit transaction unless they open their own,
    // and returns the last one's result, so the rows are the last statement's.
    std::unique_ptr<PGresult, ResultClearer> res(PQexec(connection, sql.c_str()));
    const auto status = PQresultStatus(res.get());
    // Anything but rows or a plain command result is a failure, a null result included. sqlState
    // then gets the server's SQLSTATE, or an empty string when there is none.
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        error = PQerrorMessage(connection);
        if (sqlState != nullptr) {
            const char* state = res ? PQresultErrorField(res.get(), PG_DIAG_SQLSTATE) : nullptr;
            *sqlState = state ? state : "";
        }
        return std::nullopt;
    }
    std::vector<ResultRow> rows;
    // Each value is kept as text under its column name. A NULL comes back as an empty string, and
    // of two columns with the same name the later wins.
    for (int r = 0; r < PQntuples(res.get()); ++r) {
        ResultRow row;
        for (int c = 0; c < PQnfields(res.get()); ++c) {
            row[PQfname(res.get(), c)] = PQgetvalue(res.get(), r, c);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// Sends no password: initdb was run with trust for local connections.
std::string PgTestCluster::superConnInfo(const std::string& database) const {
    return "host=" + connValue(socketDir()) + " port=" + std::to_string(m_port) + " dbname=" + connValue(database) +
           " user=" + connValue(m_superUser);
}

// A failure adds a non-fatal test failure that shows the SQL, and yields no rows.
std::vector<ResultRow> PgTestCluster::superQuery(const std::string& database, const std::string& sql) const {
    std::string error;
    auto rows = runQuery(superConnInfo(database), sql, error);
    if (!rows) {
        ADD_FAILURE() << "superuser SQL failed in " << database << ": " << error << "\nSQL: " << sql;
        return {};
    }
    return *rows;
}

int PgTestCluster::terminateBackends(const std::string& database) const {
    // The timeout makes pg_terminate_backend wait until each backend has really gone, so the next
    // statement of the victim reliably meets a closed connection.
    auto rows = superQuery("postgres", "SELECT count(*) FILTER (WHERE pg_terminate_backend(pid, 10000)) AS n "
                                       "FROM pg_stat_activity WHERE datname = " +
                                           sqlLiteral(database) + " AND pid <> pg_backend_pid()");
    // Also 0 when the query itself failed and returned no rows.
    return rows.empty() ? 0 : std::stoi(rows.back()["n"]);
}

void PgTestCluster::stopServer() {
    // Fast mode ends open sessions and shuts down cleanly; -w waits until the server has stopped.
    const int rc =
        runAsServerUser(m_binDir + "/pg_ctl -D " + shellQuote(m_dir + "/data") + " -m fast -w stop >/dev/null");
    ASSERT_EQ(rc, 0) << "pg_ctl stop failed\n" << serverLog();
}

void PgTestCluster::crashServer() {
    // Immediate mode stops the server without a checkpoint, so the restart that follows goes
    // through crash recovery.
    const int rc =
        runAsServerUser(m_binDir + "/pg_ctl -D " + shellQuote(m_dir + "/data") + " -m immediate -w stop >/dev/null");
    EXPECT_EQ(rc, 0) << "pg_ctl stop -m immediate failed";
    startServer();
}

void PgTestCluster::startServer() {
    const int rc = runAsServerUser(m_binDir + "/pg_ctl -D " + shellQuote(m_dir + "/data") + " -l " +
                                   shellQuote(m_dir + "/server.log") + " -w -t 60 start >/dev/null");
    ASSERT_EQ(rc, 0) << "pg_ctl start failed\n" << serverLog();
}

void PgTestCluster::refuseConnections(const std::string& database, bool refuse) const {
    // Changes only whether new connections are accepted; sessions already open keep running.
    superQuery("postgres",
               "ALTER DATABASE " + sqlIdent(database) + " WITH ALLOW_CONNECTIONS " + (refuse ? "false" : "true"));
}

std::string PgTestCluster::serverLog() const {
    return readFile(m_dir + "/server.log");
}

// ---------------------------------------------------------------------------------------------------------------

int PgTestCluster::startFixture(const std::string& envFile, const std::string& serverDir) {
    namespace fs = std::filesystem;
    if (fs::exists(envFile)) {
        stopFixture(envFile); // a cluster left behind by a run that was killed
    }
    // A local object that holds only this run's paths and passwords; test processes rebuild theirs
    // from the env file.
    PgTestCluster c;
    const char* binDir = std::getenv("JOV_PG_BINDIR");
    c.m_binDir = binDir ? binDir : "/usr/lib/postgresql/15/bin";
    // mkdtemp replaces XXXXXX with a unique suffix and creates the directory for the calling user.
    char tmpl[] = "/tmp/jov-pgtest-XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    c.m_dir = tmpl;
    fs::create_directory(c.m_dir + "/sock");
    // As root, the directory and its socket directory are handed to postgres, which runs initdb
    // and the server.
    if (isRoot()) {
        passwd* pw = ::getpwnam("postgres");
        if (pw == nullptr) {
            std::cerr << "no postgres account: install postgresql-15 (scripts/install-deps)\n";
            return 1;
        }
        if (::chown(c.m_dir.c_str(), pw->pw_uid, pw->pw_gid) != 0 ||
            ::chown((c.m_dir + "/sock").c_str(), pw->pw_uid, pw->pw_gid) != 0) {
            std::perror("chown");
            return 1;
        }
    }
    c.m_port = freeLoopbackPort();
    c.m_clientPassword = makePassword();
    c.m_adminPassword = makePassword();

    const std::string data = c.m_dir + "/data";
    // Local connections are trusted, TCP ones need a SCRAM password; the superuser is m_superUser,
    // the name superConnInfo() logs in with.
    if (c.runAsServerUser(c.m_binDir + "/initdb -D " + shellQuote(data) + " -U " + c.m_superUser +
                          " -E UTF8 --locale=C.UTF-8 --auth-local=trust --auth-host=scram-sha-256 >" +
                          shellQuote(c.m_dir + "/initdb.log") + " 2>&1") != 0) {
        std::cerr << "initdb failed:\n" << readFile(c.m_dir + "/initdb.log");
        return 1;
    }
    {
        std::ofstream conf(data + "/postgresql.conf", std::ios::app);
        conf << "\n# test cluster\nlisten_addresses = '127.0.0.1'\nport = " << c.m_port
             << "\nunix_socket_directories = '" << c.m_dir << "/sock'\n"
             << "fsync = off\nsynchronous_commit = off\nfull_page_writes = off\nmax_connections = 300\n"
             << "shared_buffers = 64MB\nlog_min_messages = warning\n"
             // As deployed (docs/deployment.md): the server loads its procedural language once, not every new
             // backend at its first function call, and the guard on device logins' statements (this build's).
             << "dynamic_library_path = '" << JOV_TRUST_DIR << ":$libdir'\n"
             << "shared_preload_libraries = 'plpgsql, jov_trust'\n";
    }
    // TLS as every setup we ship runs it: the server's certificate for the addresses the tests reach it at,
    // from a CA of this run's own, and no TCP connection in clear. A second CA signs nothing the server shows:
    // a device that trusts it must refuse the server.
    const fs::path scripts = fs::path(serverDir) / ".." / "scripts";
    // The account that will own the certificate files: postgres when running as root, the current
    // user otherwise.
    const std::string serverAccount = isRoot() ? "postgres" : ::getpwuid(::geteuid())->pw_name;
    const auto certificates = [&](const std::string& dir) {
        return shellQuote((scripts / "make-tls-certificates").string()) + " " + shellQuote(dir) + " " +
               shellQuote(serverAccount) + " 127.0.0.1 localhost";
    };
    c.m_caCert = c.m_dir + "/tls/ca.crt";
    c.m_foreignCaCert = c.m_dir + "/tls-foreign/ca.crt";
    // Makes this run's CA and server certificate, then the foreign CA's, then applies the server's
    // TLS settings to the data directory. The first step that fails ends the fixture with 1.
    for (const std::string& command : {certificates(c.m_dir + "/tls"), certificates(c.m_dir + "/tls-foreign"),
                                       shellQuote((scripts / "require-server-tls").string()) + " " + shellQuote(data) +
                                           " " + shellQuote(c.m_dir + "/tls")}) {
        if (std::system(command.c_str()) != 0) {
            std::cerr << "setting up the test server's TLS failed: " << command << "\n";
            return 1;
        }
    }
    // Written before the server starts so the cleanup finds it even if the start fails half-way.
    auto writeEnv = [&](bool installed) {
        std::ofstream env(envFile, std::ios::trunc);
        env << "DIR=" << c.m_dir << "\nPORT=" << c.m_port << "\nBINDIR=" << c.m_binDir
            << "\nCLIENT_PASSWORD=" << c.m_clientPassword << "\nADMIN_PASSWORD=" << c.m_adminPassword
            << "\nINSTALLED=" << (installed ? 1 : 0) << "\nCA_CERT=" << c.m_caCert
            << "\nFOREIGN_CA_CERT=" << c.m_foreignCaCert << "\n";
        env.close();
        // Owner-only, since the file holds both passwords.
        fs::permissions(envFile, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
    };
    // INSTALLED=0 for now; the final write sets it once the install has succeeded.
    writeEnv(false);
    if (c.runAsServerUser(c.m_binDir + "/pg_ctl -D " + shellQuote(data) + " -l " + shellQuote(c.m_dir + "/server.log") +
                          " -w -t 60 start >/dev/null") != 0) {
        std::cerr << "the test server did not start:\n" << c.serverLog();
        return 1;
    }

    const std::string install = serverDir + "/install";
    bool installed = false;
    // The passwords reach server/install through the environment. It runs once per template, with
    // --demo for the demo one, and both runs append to install.log.
    if (fs::exists(install)) {
        ::setenv("JOV_CLIENT_PASSWORD", c.m_clientPassword.c_str(), 1);
        ::setenv("JOV_ADMIN_PASSWORD", c.m_adminPassword.c_str(), 1);
        for (const auto& [db, demo] : {std::pair{kTemplate, false}, std::pair{kDemoTemplate, true}}) {
            const std::string cmd = shellQuote(install) + " " + shellQuote(c.superConnInfo(db)) +
                                    (demo ? " --demo" : "") + " --shared-login >>" +
                                    shellQuote(c.m_dir + "/install.log") + " 2>&1";
            // The pooler's lookup of the devices' secrets, so that every test database can be pooled.
            const std::string pooler = c.m_binDir + "/psql -X -q -v ON_ERROR_STOP=1 -d " +
                                       shellQuote(c.superConnInfo(db)) + " -f " +
                                       shellQuote(serverDir + "/pooler/auth_query.sql") + " >>" +
                                       shellQuote(c.m_dir + "/install.log") + " 2>&1";
            if (std::system(cmd.c_str()) != 0 || std::system(pooler.c_str()) != 0) {
                std::cerr << "server/install into " << db << " failed:\n" << readFile(c.m_dir + "/install.log");
                return 1;
            }
        }
        // The tests' copy of the demo election also offers a candidate without a name, as a real register may
        // hold one; the demo itself names every candidate.
        std::string error;
        // Sent as a single PQexec, so the three INSERTs run in one transaction and each lastval()
        // sees the id of the INSERT before it.
        if (!runQuery(c.superConnInfo(kDemoTemplate), kNamelessCandidate, error)) {
            std::cerr << "adding the nameless candidate to " << kDemoTemplate << " failed: " << error;
            return 1;
        }
        installed = true;
    } else {
        // No voting database yet: plain databases and the two login roles, so the database layer can be tested.
        std::string error;
        // The statements run one at a time because CREATE DATABASE cannot run inside the implicit
        // transaction a multi-statement PQexec makes. The split at ';' holds because no generated
        // password contains one.
        std::string sql;
        for (const auto& [role, password] :
             {std::pair{c.m_clientUser, c.m_clientPassword}, std::pair{c.m_adminUser, c.m_adminPassword}}) {
            sql += "CREATE ROLE " + sqlIdent(role) + " LOGIN PASSWORD " + sqlLiteral(password) + ";";
        }
        sql += std::string("CREATE DATABASE ") + kTemplate + "; CREATE DATABASE " + kDemoTemplate + ";";
        std::istringstream statements(sql);
        std::string statement;
        while (std::getline(statements, statement, ';')) {
            if (!runQuery(c.superConnInfo("postgres"), statement, error)) {
                std::cerr << "setting up the test cluster failed: " << error;
                return 1;
            }
        }
    }
    {
        // The plain login reaches every test database (each a clone of a template).
        std::string error;
        std::string sql =
            "CREATE ROLE " + sqlIdent(c.m_plainUser) + " LOGIN PASSWORD " + sqlLiteral(c.m_clientPassword);
        // Every TestDatabase is a clone of one of these templates, and clone() copies the
        // template's access rights, so this GRANT reaches each clone.
        for (const char* db : {kTemplate, kDemoTemplate}) {
            sql += std::string("; GRANT CONNECT ON DATABASE ") + db + " TO " + sqlIdent(c.m_plainUser);
        }
        std::istringstream statements(sql);
        for (std::string statement; std::getline(statements, statement, ';');) {
            if (!runQuery(c.superConnInfo("postgres"), statement, error)) {
                std::cerr << "making the plain login failed: " << error;
                return 1;
            }
        }
    }
    // INSTALLED=1 is written only now, after every step has succeeded.
    writeEnv(installed);
    std::cout << "test cluster on 127.0.0.1:" << c.m_port << " in " << c.m_dir
              << (installed ? " with the voting database" : " (server/install not found: empty databases)") << "\n";
    return 0;
}

// Works from the env file alone; a file without DIR, or no file, does nothing. It stops each
// pooler- directory's pgbouncer, then the server in immediate mode with failures ignored, and
// finally removes the directory and the env file.
int PgTestCluster::stopFixture(const std::string& envFile) {
    auto env = readEnvFile(envFile);
    if (env.count("DIR") == 0) {
        return 0;
    }
    PgTestCluster c;
    c.m_dir = env["DIR"];
    c.m_binDir = env["BINDIR"];
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(c.m_dir, ec)) {
        if (entry.path().filename().string().rfind("pooler-", 0) == 0) {
            stopPidFile((entry.path() / "pgbouncer.pid").string());
        }
    }
    c.runAsServerUser(c.m_binDir + "/pg_ctl -D " + shellQuote(c.m_dir + "/data") +
                      " -m immediate -w stop >/dev/null 2>&1");
    std::filesystem::remove_all(c.m_dir, ec);
    std::filesystem::remove(envFile, ec);
    return 0;
}

int PgTestCluster::startPooler(const PoolerLimits& limits, bool stopAtExit) {
    namespace fs = std::filesystem;
    // Counts the poolers this process has started; with the pid it makes every pooler directory
    // name unique.
    static std::atomic<int> counter{0};
    // One pooler per cluster object: any earlier one is stopped before the new one is set up.
    stopPooler();
    m_poolerLimits = limits;
    m_poolerDir = m_dir + "/pooler-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    fs::create_directory(m_poolerDir);
    chownToServerUser(m_poolerDir);
    // The pooler's own login, for its lookups only; a new password for every pooler.
    const std::string password = randomToken(24);
    // jov_pooler runs the auth_query lookups; its password in userlist.txt must match the one set
    // here.
    superQuery("postgres", "ALTER ROLE jov_pooler LOGIN PASSWORD " + sqlLiteral(password));
    const std::string tls = m_dir + "/tls";
    m_poolerPort = freeLoopbackPort();
    // With one server login, its password goes where PgBouncer looks for the server login's secret, and
    // nowhere else (the lookup never answers for that role).
    {
        std::ofstream users(m_poolerDir + "/userlist.txt");
        users << "\"jov_pooler\" \"" << password << "\"\n";
        if (limits.oneServerLogin) {
            const std::string poolLoginPassword = randomToken(24);
            superQuery("postgres", "ALTER ROLE jov_pooled_device LOGIN PASSWORD " + sqlLiteral(poolLoginPassword));
            users << "\"jov_pooled_device\" \"" << poolLoginPassword << "\"\n";
        }
    }
    // Owner-only, and handed to postgres when running as root, since the file holds passwords.
    fs::permissions(m_poolerDir + "/userlist.txt", fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::replace);
    chownToServerUser(m_poolerDir + "/userlist.txt");
    {
        std::ofstream ini(m_poolerDir + "/pgbouncer.ini");
        // One wildcard entry forwards every database over TCP, verified against this run's CA;
        // with oneServerLogin, every pool logs in as jov_pooled_device. The empty unix_socket_dir
        // leaves TCP as the only way in. E.g. 6 server connections with one login give
        // default_pool_size 5; otherwise each device gets perLogin.
        ini << "[databases]\n* = host=127.0.0.1 port=" << m_port
            << (limits.oneServerLogin ? " user=jov_pooled_device" : "") << "\n\n[pgbouncer]\n"
            << "listen_addr = 127.0.0.1\nlisten_port = " << m_poolerPort << "\nunix_socket_dir =\n"
            << "auth_type = scram-sha-256\nauth_file = " << m_poolerDir << "/userlist.txt\n"
            << "auth_user = jov_pooler\nauth_query = SELECT usename, passwd FROM jov_pooler.client_secret($1)\n"
            << "pool_mode = transaction\ndefault_pool_size = "
            // With one login, the devices' pool leaves one server connection for the lookups of logins: were
            // they to wait for a device's connection to be closed, every device's login would wait with them.
            << (limits.oneServerLogin ? std::max(1, limits.serverConnections - 1) : limits.perLogin)
            << "\nmax_db_connections = " << limits.serverConnections << "\n"
            << "server_tls_sslmode = verify-full\nserver_tls_ca_file = " << m_caCert << "\n"
            << "client_tls_sslmode = require\nclient_tls_cert_file = " << tls << "/server.crt\n"
            << "client_tls_key_file = " << tls << "/server.key\nclient_tls_ca_file = " << m_caCert << "\n"
            << "logfile = " << m_poolerDir << "/pgbouncer.log\npidfile = " << m_poolerDir << "/pgbouncer.pid\n"
            << "log_connections = 0\nlog_disconnections = 0\nserver_login_retry = 1\n"
            << "ignore_startup_parameters = extra_float_digits\n"
            << (limits.checkBeforeReuse ? "server_check_delay = 0\n" : "")
            // The guards every pooler we ship keeps (server/pooler).
            << "%include " << JOV_SERVER_DIR << "/pooler/pgbouncer-guards.ini\n";
    }
    const char* binary = std::getenv("JOV_PGBOUNCER");
    const int rc = runAsServerUser(std::string(binary ? binary : "/usr/sbin/pgbouncer") + " -d -q " +
                                   shellQuote(m_poolerDir + "/pgbouncer.ini"));
    // With -d pgbouncer detaches at once, so the loop waits up to 300 × 50 ms = 15 s for its port
    // to accept connections.
    for (int i = 0; rc == 0 && i < 300 && !acceptsConnections(m_poolerPort); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (rc != 0 || !acceptsConnections(m_poolerPort)) {
        ADD_FAILURE() << "pgbouncer did not start\n" << poolerLog();
        // Port 0 tells the caller the pooler did not start.
        return 0;
    }
    if (stopAtExit) {
        // The atexit handler is registered once per process, however many poolers start.
        static const bool registered = [] {
            std::atexit([] {
                for (const auto& pidFile : poolersToStop()) {
                    stopPidFile(pidFile);
                }
            });
            return true;
        }();
        (void)registered;
        poolersToStop().push_back(m_poolerDir + "/pgbouncer.pid");
    }
    return m_poolerPort;
}

void PgTestCluster::stopPooler() {
    // m_poolerDir is kept, so poolerLog() can still read the last pooler's log after it has
    // stopped.
    if (!m_poolerDir.empty()) {
        stopPidFile(m_poolerDir + "/pgbouncer.pid");
    }
    m_poolerPort = 0;
}

std::string PgTestCluster::poolerLog() const {
    return readFile(m_poolerDir + "/pgbouncer.log");
}

std::string PgTestCluster::throughPooler(const std::string& conninfo) const {
    // The appended port= overrides the earlier one, since libpq takes the last value of a repeated
    // keyword; host, user, password and TLS stay as given.
    return conninfo + " port=" + std::to_string(m_poolerPort);
}

std::shared_ptr<VeltoPGConnectionSettings>
PgTestCluster::throughPooler(const VeltoPGConnectionSettings& settings) const {
    // A copy with only the port changed; the given settings are left untouched.
    auto pooled = std::make_shared<VeltoPGConnectionSettings>(settings);
    pooled->setPort(std::to_string(m_poolerPort));
    return pooled;
}

// ---------------------------------------------------------------------------------------------------------------

namespace {
std::string uniqueDatabaseName() {
    static std::atomic<int> counter{0};
    // Made from the pid, a per-process counter and six random characters, then lowercased so it
    // reads the same in SQL quoted or unquoted; e.g. t_4242_0_k3x9pq.
    std::string name = "t_" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + "_" + randomToken(6);
    for (auto& ch : name) {
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    }
    return name;
}
} // namespace

// Only a name: no database is created, and the destructor's DROP ... IF EXISTS then finds none
// unless one was made under that name.
TestDatabase::TestDatabase(NotCreated) : m_name(uniqueDatabaseName()) {}

TestDatabase::TestDatabase(bool withDemo) : m_name(uniqueDatabaseName()) {
    clone(withDemo);
}

TestDatabase::TestDatabase(bool withDemo, const std::string& name) : m_name(name) {
    // Drops any database left under that name, ending its sessions, before cloning anew.
    PgTestCluster::shared().superQuery("postgres", "DROP DATABASE IF EXISTS " + sqlIdent(m_name) + " WITH (FORCE)");
    clone(withDemo);
}

void TestDatabase::clone(bool withDemo) {
    auto& cluster = PgTestCluster::shared();
    const std::string tmpl = withDemo ? kDemoTemplate : kTemplate;
    // CREATE DATABASE fails while any other session is connected to the template.
    cluster.superQuery("postgres", "CREATE DATABASE " + sqlIdent(m_name) + " TEMPLATE " + sqlIdent(tmpl));
    // CREATE DATABASE does not copy the template's access rights; the clone must grant what the
    // installed database grants (and no more).
    cluster.superQuery("postgres", "UPDATE pg_database SET datacl = (SELECT datacl FROM pg_database WHERE datname = " +
                                       sqlLiteral(tmpl) + ") WHERE datname = " + sqlLiteral(m_name));
}

// Uses runQuery, not superQuery, so a failed drop adds no test failure; FORCE ends sessions still
// open on the database.
TestDatabase::~TestDatabase() {
    std::string error;
    runQuery(PgTestCluster::shared().superConnInfo("postgres"),
             "DROP DATABASE IF EXISTS " + sqlIdent(m_name) + " WITH (FORCE)", error);
}

std::shared_ptr<VeltoPGConnectionSettings> TestDatabase::plainSettings() const {
    // The client's settings with only the user changed; the plain login was created with the
    // client's password (see startFixture).
    auto s = clientSettings();
    s->setUser(PgTestCluster::shared().plainUser());
    return s;
}

std::shared_ptr<VeltoPGConnectionSettings> TestDatabase::clientSettings() const {
    auto& cluster = PgTestCluster::shared();
    auto s = std::make_shared<VeltoPGConnectionSettings>();
    s->setHostname("127.0.0.1");
    s->setPort(std::to_string(cluster.port()));
    s->setDatabase(m_name);
    s->setUser(cluster.clientUser());
    s->setPassword(cluster.clientPassword());
    s->setSslmode("verify-full");
    s->setSslrootcert(cluster.caCert());
    return s;
}

namespace {
// TCP with TLS verified as in clientSettings(); connValue quotes the blank, quote and backslash in
// the passwords.
std::string tcpConnInfo(const std::string& db, const std::string& user, const std::string& password) {
    auto& cluster = PgTestCluster::shared();
    return "host=127.0.0.1 port=" + std::to_string(cluster.port()) + " dbname=" + connValue(db) +
           " user=" + connValue(user) + " password=" + connValue(password) +
           " sslmode=verify-full sslrootcert=" + connValue(cluster.caCert());
}
} // namespace

std::string TestDatabase::clientConnInfo() const {
    auto& c = PgTestCluster::shared();
    return tcpConnInfo(m_name, c.clientUser(), c.clientPassword());
}

std::string TestDatabase::adminConnInfo() const {
    auto& c = PgTestCluster::shared();
    return tcpConnInfo(m_name, c.adminUser(), c.adminPassword());
}

std::string TestDatabase::superConnInfo() const {
    return PgTestCluster::shared().superConnInfo(m_name);
}

std::vector<ResultRow> TestDatabase::superQuery(const std::string& sql) const {
    return PgTestCluster::shared().superQuery(m_name, sql);
}

int TestDatabase::terminateBackends() const {
    return PgTestCluster::shared().terminateBackends(m_name);
}
