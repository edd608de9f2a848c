// server/install: a fresh install creates the database; a second run says so and changes nothing;
// without the passwords it refuses before touching anything.
#include "PgTestCluster.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string shellQuote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

struct RunResult {
    int exitCode = -1;
    std::string output;
};

class InstallTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("JOV_CLIENT_PASSWORD", m_cluster.clientPassword().c_str(), 1);
        ::setenv("JOV_ADMIN_PASSWORD", m_cluster.adminPassword().c_str(), 1);
    }
    void TearDown() override {
        m_cluster.superQuery("postgres", "DROP DATABASE IF EXISTS " + m_name + " WITH (FORCE)");
    }

    RunResult install(const std::string& extra = "") {
        const std::string command = std::string(JOV_SERVER_DIR) + "/install " +
                                    shellQuote(m_cluster.superConnInfo(m_name)) +
                                    // Other tests share this server's logins and databases.
                                    " --shared-login --leave-other-databases " + extra + " 2>&1";
        RunResult result;
        FILE* pipe = ::popen(command.c_str(), "r");
        char buffer[4096];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) {
            result.output.append(buffer, n);
        }
        const int status = ::pclose(pipe);
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return result;
    }

    bool databaseExists() {
        return m_cluster
                   .superQuery("postgres", "SELECT count(*) AS n FROM pg_database WHERE datname = '" + m_name + "'")
                   .at(0)
                   .at("n") == "1";
    }

    // Every object, privilege, role and row the installation writes, with the transaction that last
    // wrote it: equal snapshots mean nothing was written in between.
    std::string snapshot() {
        return m_cluster
            .superQuery(m_name, R"(
                SELECT md5(string_agg(x, E'\n' ORDER BY x)) AS h FROM (
                    SELECT format('class %s %s %s', c.oid, c.relacl, c.xmin) FROM pg_class AS c
                    JOIN pg_namespace AS n ON n.oid = c.relnamespace WHERE n.nspname IN ('public', 'vote', 'vote_admin')
                    UNION ALL SELECT format('proc %s %s %s', p.oid, p.proacl, p.xmin) FROM pg_proc AS p
                    JOIN pg_namespace AS n ON n.oid = p.pronamespace WHERE n.nspname IN ('public', 'vote', 'vote_admin')
                    UNION ALL SELECT format('schema %s %s %s', n.nspname, n.nspacl, n.xmin) FROM pg_namespace AS n
                    UNION ALL SELECT format('database %s %s', d.datacl, d.xmin) FROM pg_database AS d
                    WHERE d.datname = current_database()
                    UNION ALL SELECT format('role %s %s', a.rolname, a.xmin) FROM pg_authid AS a
                    WHERE a.rolname IN ('vote_owner', 'velto_admin', 'jov_official')
                    UNION ALL SELECT format('setting %s %s', s.setconfig, s.xmin) FROM pg_db_role_setting AS s
                    UNION ALL SELECT format('individual %s', i.xmin) FROM public.fmindividual AS i
                    UNION ALL SELECT format('session %s', s.xmin) FROM vote.voting_session AS s
                ) AS all_objects (x))")
            .at(0)
            .at("h");
    }

    PgTestCluster& m_cluster = PgTestCluster::shared();
    std::string m_name = "jov_install_" + std::to_string(::getpid());
};

TEST_F(InstallTest, freshInstallCreatesTheDatabaseAndASecondRunChangesNothing) {
    ASSERT_FALSE(databaseExists());
    const auto first = install("--demo");
    ASSERT_EQ(first.exitCode, 0) << first.output;
    EXPECT_TRUE(databaseExists());
    EXPECT_NE(first.output.find("Installed the voting database into " + m_name + " with the demo election"),
              std::string::npos)
        << first.output;
    const auto before = snapshot();

    const auto second = install("--demo");
    EXPECT_EQ(second.exitCode, 0) << second.output;
    EXPECT_NE(
        second.output.find("The voting schema is already installed in database " + m_name + ": nothing was changed."),
        std::string::npos)
        << second.output;
    EXPECT_EQ(snapshot(), before);
}

TEST_F(InstallTest, refusesWithoutAPasswordAndTouchesNothing) {
    ::unsetenv("JOV_ADMIN_PASSWORD");
    const auto result = install();
    EXPECT_NE(result.exitCode, 0);
    EXPECT_NE(result.output.find("JOV_ADMIN_PASSWORD is not set"), std::string::npos) << result.output;
    EXPECT_FALSE(databaseExists());
}

TEST_F(InstallTest, refusesAConnectionStringWithoutADatabase) {
    const std::string command = std::string(JOV_SERVER_DIR) + "/install " +
                                shellQuote("host=" + m_cluster.socketDir() + " user=" + m_cluster.superUser()) +
                                " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string output;
    char buffer[1024];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) {
        output.append(buffer, n);
    }
    const int status = ::pclose(pipe);
    EXPECT_NE(WEXITSTATUS(status), 0);
    EXPECT_NE(output.find("must name the database"), std::string::npos) << output;
}

} // namespace
