// server/install: a fresh install creates the database; a second run says it is current and changes nothing;
// without the passwords it refuses before touching anything; an upgrade applies each missing migration in a
// transaction of its own, and a migration that fails leaves the database exactly as the last one left it;
// databases it must not touch are refused unchanged.
#include "PgTestCluster.h"
#include "ServerInstall.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Each test gets its own database name from a TestDatabase built with NotCreated, so the installer
// under test is what creates it; the PostgreSQL cluster is shared across tests.
class InstallTest : public ::testing::Test {
protected:
    // Both passwords go into this process's environment with overwrite set, so a test that unset
    // one does not affect the next; installer runs inherit them unless their env prefix removes
    // them with env -u.
    void SetUp() override {
        ::setenv("JOV_CLIENT_PASSWORD", m_cluster.clientPassword().c_str(), 1);
        ::setenv("JOV_ADMIN_PASSWORD", m_cluster.adminPassword().c_str(), 1);
    }
    void TearDown() override {
        // The error_code overload keeps TearDown from throwing when m_migrations is empty (no
        // migrationsWith call) or already gone.
        std::error_code ignored;
        fs::remove_all(m_migrations, ignored);
    }

    // extra is passed to the installer as arguments; env is a command prefix such as "env -u ..."
    // or "JOV_MIGRATIONS_DIR=...".
    CommandResult install(const std::string& extra = "", const std::string& env = "") {
        return runServerInstall(JOV_SERVER_DIR, m_name, extra, env);
    }

    // Queries the postgres database because m_name may not exist yet; count comes back as text, so
    // exactly "1" means present.
    bool databaseExists() {
        return m_cluster
                   .superQuery("postgres", "SELECT count(*) AS n FROM pg_database WHERE datname = '" + m_name + "'")
                   .at(0)
                   .at("n") == "1";
    }
    // Returns the first column of the first row, so callers select a single column; at(0) throws
    // when the query returns no rows.
    std::string value(const std::string& sql) { return m_cluster.superQuery(m_name, sql).at(0).begin()->second; }
    // The recorded schema version; 1 where none is recorded (the first release's schema).
    int version() {
        // to_regclass yields NULL rather than an error for a missing table, and booleans come back
        // as "t" or "f".
        if (value("SELECT to_regclass('vote.schema_version') IS NULL AS none") == "t") {
            return 1;
        }
        return std::stoi(value("SELECT version FROM vote.schema_version"));
    }

    // Every object, privilege, role and (withRows) row the installation writes, with the transaction that last
    // wrote it: equal snapshots mean nothing was written in between.
    std::string snapshot(bool withRows = true) {
        // Row xmins are included so that rewriting a row, even with identical values, changes the
        // hash. Callers pass false when vote may have been dropped, since this query would then
        // fail.
        const std::string rows = withRows ? R"(
                    UNION ALL SELECT format('individual %s', i.xmin) FROM public.fmindividual AS i
                    UNION ALL SELECT format('session %s', s.xmin) FROM vote.voting_session AS s)"
                                          : "";
        // Each catalog row's xmin is the transaction that last wrote it. Sorting before string_agg
        // makes the hash independent of scan order, and md5 keeps the compared string short.
        return value(R"(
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
                    UNION ALL SELECT format('setting %s %s', s.setconfig, s.xmin) FROM pg_db_role_setting AS s)" +
                     rows + ") AS all_objects (x)");
    }

    // A copy of the release's migrations with `extra` (name -> SQL) added after them; JOV_MIGRATIONS_DIR=... for
    // the installer's environment.
    std::string migrationsWith(const std::vector<std::pair<std::string, std::string>>& extra) {
        // Naming the directory after m_name gives each test its own copy. Clearing it first means
        // no extra migration from an earlier run is left behind.
        m_migrations = fs::temp_directory_path() / ("jov-migrations-" + m_name);
        fs::remove_all(m_migrations);
        fs::copy(fs::path(JOV_SERVER_DIR) / "migrations", m_migrations);
        for (const auto& [name, sql] : extra) {
            // The temporary stream is flushed and closed at the end of this statement, before the
            // installer reads the file.
            std::ofstream(m_migrations / name) << sql;
        }
        // The path is quoted because the prefix is run through a shell.
        return "JOV_MIGRATIONS_DIR=" + shellQuoted(m_migrations.string());
    }
    // Builds a four-digit, zero-padded file name, for example (3, "add_notes") gives
    // "0003_add_notes.sql". With an empty name, (2, "") gives "0002_.sql", whose first five
    // characters "0002_" are what the upgrade test searches for.
    static std::string migrationName(int version, const std::string& name) {
        char number[8];
        std::snprintf(number, sizeof number, "%04d", version);
        return number + ("_" + name + ".sql");
    }

    // Members initialise in declaration order, so m_db exists before m_name reads its name.
    PgTestCluster& m_cluster = PgTestCluster::shared();
    TestDatabase m_db{TestDatabase::NotCreated{}};
    std::string m_name = m_db.name();
    fs::path m_migrations;
};

TEST_F(InstallTest, freshInstallCreatesTheDatabaseAndASecondRunChangesNothing) {
    ASSERT_FALSE(databaseExists());
    // --check must only report its plan; the ASSERT after it proves no database was created.
    const auto check = install("--demo --check");
    EXPECT_EQ(check.exitCode, 0) << check.output;
    EXPECT_NE(check.output.find("Would create database " + m_name + " and install the voting schema at version " +
                                std::to_string(JOV_SCHEMA_VERSION) + " with the demo election. Nothing was changed"),
              std::string::npos)
        << check.output;
    ASSERT_FALSE(databaseExists());

    const auto first = install("--demo");
    ASSERT_EQ(first.exitCode, 0) << first.output;
    EXPECT_TRUE(databaseExists());
    EXPECT_NE(first.output.find("Installed the voting database (schema version " + std::to_string(JOV_SCHEMA_VERSION) +
                                ") into " + m_name + " with the demo election"),
              std::string::npos)
        << first.output;
    EXPECT_EQ(version(), JOV_SCHEMA_VERSION);
    // The snapshot taken after the first install is compared, rows included, after all three
    // reruns to show that none of them wrote anything.
    const auto before = snapshot();

    for (const char* again : {"--demo", "--check", ""}) {
        const auto second = install(again);
        EXPECT_EQ(second.exitCode, 0) << again << ": " << second.output;
        EXPECT_NE(second.output.find("The voting database " + m_name + " is current (schema version " +
                                     std::to_string(JOV_SCHEMA_VERSION) + "): nothing was changed."),
                  std::string::npos)
            << again << ": " << second.output;
    }
    EXPECT_EQ(snapshot(), before);
}

TEST_F(InstallTest, refusesWithoutAPasswordAndTouchesNothing) {
    ::unsetenv("JOV_ADMIN_PASSWORD");
    // Only the admin password is missing here; the expected message names it, and the database
    // must still not exist afterwards.
    const auto result = install();
    EXPECT_NE(result.exitCode, 0);
    EXPECT_NE(result.output.find("JOV_ADMIN_PASSWORD is not set"), std::string::npos) << result.output;
    EXPECT_FALSE(databaseExists());
}

TEST_F(InstallTest, refusesAConnectionStringWithoutADatabase) {
    // The connection string names a socket host and a user but no dbname, and the installer must
    // reject that.
    const auto result = runShell(shellQuoted(std::string(JOV_SERVER_DIR) + "/install") + " " +
                                 shellQuoted("host=" + m_cluster.socketDir() + " user=" + m_cluster.superUser()));
    EXPECT_NE(result.exitCode, 0);
    EXPECT_NE(result.output.find("must name the database"), std::string::npos) << result.output;
}

// The first packaged release's schema (version 1) is what every installed server started from, so its files stay
// exactly as released: a later change belongs in a new migration. The fixture holds their digests.
TEST_F(InstallTest, theFirstReleasesSchemaStaysAsReleased) {
    const std::string fixture = std::string(JOV_FIXTURE_DIR) + "/first-release-schema.sha256";
    // --strict fails on malformed fixture lines and --quiet prints only the files that do not
    // match.
    const auto check = runShell("cd " + shellQuoted(JOV_SERVER_DIR) + " && sha256sum --check --strict --quiet " +
                                shellQuoted(fixture));
    EXPECT_EQ(check.exitCode, 0) << "server/sql was edited; put the change in a new migration instead:\n"
                                 << check.output;
    const auto files = runShell("cd " + shellQuoted(JOV_SERVER_DIR) + " && ls sql/*.sql");
    // sed strips each "digest  " prefix, leaving the file list. Comparing it with ls output
    // catches added or removed files, provided the fixture lists them in ls order.
    const auto listed = runShell("sed 's/^[0-9a-f]*  //' " + shellQuoted(fixture));
    EXPECT_EQ(files.output, listed.output) << "a file was added to or removed from server/sql";
}

// An upgrade needs no password and resets none: the roles' secrets stay as the officials left them.
TEST_F(InstallTest, anUpgradeAppliesTheMissingMigrationsWithoutAPassword) {
    // --up-to 1 installs only the first release's schema, the starting point for the upgrade.
    ASSERT_EQ(install("--up-to 1").exitCode, 0);
    ASSERT_EQ(version(), 1);
    // Reading pg_authid needs a superuser, which value() uses; the stored password hashes show
    // whether the upgrade reset a secret.
    const std::string secrets = "SELECT string_agg(rolname || ' ' || rolpassword, ' ' ORDER BY rolname) AS s FROM "
                                "pg_authid WHERE rolname IN ('velto_admin', 'jov_official')";
    const std::string before = value(secrets);
    // env -u removes both passwords for the installer's run only.
    const auto check = install("--check", "env -u JOV_CLIENT_PASSWORD -u JOV_ADMIN_PASSWORD");
    EXPECT_EQ(check.exitCode, 0) << check.output;
    EXPECT_NE(check.output.find("is at schema version 1; it would be brought to version " +
                                std::to_string(JOV_SCHEMA_VERSION) + " by: 0002_schema_version"),
              std::string::npos)
        << check.output;
    EXPECT_EQ(version(), 1) << "--check changed the database";

    const auto upgrade = install("", "env -u JOV_CLIENT_PASSWORD -u JOV_ADMIN_PASSWORD");
    ASSERT_EQ(upgrade.exitCode, 0) << upgrade.output;
    // Checks each migration from version 2 up by its "NNNN_" prefix, taken from migrationName with
    // an empty name.
    for (int n = 2; n <= JOV_SCHEMA_VERSION; ++n) {
        EXPECT_NE(upgrade.output.find("Applied " + migrationName(n, "").substr(0, 5)), std::string::npos)
            << n << ": " << upgrade.output;
    }
    EXPECT_NE(upgrade.output.find("Upgraded the voting database " + m_name + " to schema version " +
                                  std::to_string(JOV_SCHEMA_VERSION) + "."),
              std::string::npos)
        << upgrade.output;
    EXPECT_EQ(version(), JOV_SCHEMA_VERSION);
    EXPECT_EQ(value(secrets), before);
}

// Each migration commits on its own with the version it reached. One that fails half-way (its first statements
// done) leaves the database exactly as the migration before it left it; run again once mended, it goes on.
TEST_F(InstallTest, aMigrationThatFailsHalfWayLeavesTheDatabaseAtItsLastVersion) {
    ASSERT_EQ(install().exitCode, 0);
    const int current = JOV_SCHEMA_VERSION;
    // If JOV_SCHEMA_VERSION were 3, these would be 0004_add_notes.sql and 0005_fails_half_way.sql.
    const std::string good = migrationName(current + 1, "add_notes");
    const std::string broken = migrationName(current + 2, "fails_half_way");
    const std::string goodSql = "CREATE TABLE vote.upgrade_note (id integer PRIMARY KEY);\n";
    // These three statements succeed before the appended division by zero fails. They touch a
    // table, its rows and a function, so a partial commit of any kind would show.
    const std::string brokenHalf = "ALTER TABLE vote.voting_session ADD COLUMN upgrade_mark integer;\n"
                                   "UPDATE vote.voting_session SET upgrade_mark = 1;\n"
                                   "CREATE OR REPLACE FUNCTION vote_admin.schema_version() RETURNS integer "
                                   "LANGUAGE sql AS 'SELECT 0';\n";
    const std::string env = migrationsWith({{good, goodSql}, {broken, brokenHalf + "SELECT 1 / 0;\n"}});

    // What the good migration leaves, taken from a database that stops there.
    TestDatabase reference{TestDatabase::NotCreated{}};
    // A second database installed only up to the good migration, from the same copy, gives the
    // expected catalog.
    ASSERT_EQ(
        runServerInstall(JOV_SERVER_DIR, reference.name(), "--up-to " + std::to_string(current + 1), env).exitCode, 0);

    const auto failed = install("", env);
    // A failed migration exits with 1, unlike the refusals below, which exit with 3.
    EXPECT_EQ(failed.exitCode, 1) << failed.output;
    EXPECT_NE(failed.output.find("division by zero"), std::string::npos) << failed.output;
    // The ".sql" suffix is dropped to get the migration's name as the installer reports it.
    EXPECT_NE(failed.output.find("Migration " + broken.substr(0, broken.size() - 4) + " failed: database " + m_name +
                                 " stays at schema version " + std::to_string(current + 1) + "."),
              std::string::npos)
        << failed.output;
    EXPECT_EQ(version(), current + 1);
    EXPECT_EQ(catalogDifference(schemaCatalog(m_name), schemaCatalog(reference.name())), "")
        << "the failed migration left something behind";
    const auto beforeRetry = snapshot();
    // Rerunning while the migration is still broken must fail the same way and write nothing.
    EXPECT_EQ(install("", env).exitCode, 1);
    EXPECT_EQ(snapshot(), beforeRetry);

    // Mended, the same run goes on from where the database stands.
    std::ofstream(m_migrations / broken, std::ios::trunc) << brokenHalf;
    const auto mended = install("", env);
    EXPECT_EQ(mended.exitCode, 0) << mended.output;
    // The good migration's version is already recorded, so it must not be applied again.
    EXPECT_EQ(mended.output.find("Applied " + good.substr(0, good.size() - 4)), std::string::npos) << mended.output;
    EXPECT_EQ(version(), current + 2);
    // The comparison is also true when voting_session has no rows, since both counts are then
    // zero.
    EXPECT_EQ(value("SELECT count(*) FILTER (WHERE upgrade_mark = 1) = count(*) AS all_marked FROM "
                    "vote.voting_session"),
              "t");
}

// Databases the installer must not change: it says why, and nothing in them is written.
TEST_F(InstallTest, refusesADatabaseItMustNotChange) {
    struct Case {
        const char* what;
        std::string setUp; // superuser SQL on an installed database
        std::string message;
    };
    // The setUp SQL runs as superuser on a fresh demo install. Dropping the version table and
    // function makes the database read as version 1, the way version() reads it.
    const std::vector<Case> cases = {
        {"newer", "UPDATE vote.schema_version SET version = version + 5",
         "is at schema version " + std::to_string(JOV_SCHEMA_VERSION + 5) + ", newer than this installer's " +
             std::to_string(JOV_SCHEMA_VERSION) +
             ": install the server package of its release (or a later one). "
             "Nothing was changed."},
        {"voting open, version 1", "DROP TABLE vote.schema_version; DROP FUNCTION vote_admin.schema_version()",
         "Voting is open in session 1 (Executive Committee, round 1): an election is not upgraded in the middle of a "
         "round. Close the vote (jov-admin close), upgrade, and open it again. Nothing was changed."},
        {"another schema named vote", "DROP SCHEMA vote CASCADE; CREATE SCHEMA vote; CREATE TABLE vote.t (a int)",
         "holds a schema named vote that is not a voting database of a known release. Nothing was changed."},
        {"another application's database", "DROP SCHEMA vote CASCADE; DROP SCHEMA vote_admin CASCADE",
         "holds tables but no voting schema: it is not a voting database. Nothing was changed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // FORCE ends other connections so the drop succeeds, and each case starts from a new
        // install.
        m_cluster.superQuery("postgres", "DROP DATABASE IF EXISTS " + m_name + " WITH (FORCE)");
        ASSERT_EQ(install("--demo").exitCode, 0);
        m_cluster.superQuery(m_name, c.setUp);
        // Rows are left out because two cases drop schema vote, which the row query reads.
        const auto before = snapshot(/*withRows=*/false);
        const auto catalog = schemaCatalog(m_name);
        // Both the --check run and the real run must refuse with exit code 3.
        for (const char* how : {"--check", ""}) {
            const auto refused = install(how);
            EXPECT_EQ(refused.exitCode, 3) << how << ": " << refused.output;
            EXPECT_NE(refused.output.find(c.message), std::string::npos) << how << ": " << refused.output;
        }
        EXPECT_EQ(snapshot(/*withRows=*/false), before);
        // Besides the xmin snapshot, the schema catalog must match its state before the runs.
        EXPECT_EQ(catalogDifference(schemaCatalog(m_name), catalog), "");
    }
}

} // namespace
