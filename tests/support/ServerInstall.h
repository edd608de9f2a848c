#pragma once

#include "PgTestCluster.h"
#include "ShellCommand.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

// Runs server/install and reads what the installed schema is, for the tests of installing and upgrading.

// server/install into `database` as the test server's superuser; `env` goes before the command (VAR=value ...).
inline CommandResult runServerInstall(const std::string& serverDir, const std::string& database,
                                      const std::string& arguments = "", const std::string& env = "") {
    // Every test shares the test server's logins and databases: the shared login stays open, the other
    // databases as they are.
    return runShell(env + " " + shellQuoted(serverDir + "/install") + " " +
                    shellQuoted(PgTestCluster::shared().superConnInfo(database)) +
                    " --shared-login --leave-other-databases " + arguments);
}

// Everything a database's schema is made of, as text that two databases share when their schemas are the same:
// tables, columns, constraints, indexes, views, functions' definitions, triggers, row-level rules, owners and
// grants (pg_dump --schema-only), the database's own access rights and the role settings made in it.
inline std::string schemaCatalog(const std::string& database) {
    auto& cluster = PgTestCluster::shared();
    const CommandResult dump = runShell(shellQuoted(cluster.binDir() + "/pg_dump") + " --schema-only -d " +
                                        shellQuoted(cluster.superConnInfo(database)));
    EXPECT_EQ(dump.exitCode, 0) << dump.output;
    std::ostringstream catalog;
    std::istringstream lines(dump.output);
    for (std::string line; std::getline(lines, line);) {
        // A dump's restriction key is new in every dump.
        if (line.rfind("\\restrict ", 0) != 0 && line.rfind("\\unrestrict ", 0) != 0) {
            catalog << line << '\n';
        }
    }
    for (const auto& row : cluster.superQuery(database, R"(
            SELECT 'database acl ' || coalesce(d.datacl::text, '-') AS line FROM pg_database AS d
            WHERE d.datname = current_database()
            UNION ALL
            SELECT * FROM (SELECT format('role setting %s %s', coalesce(r.rolname, '*'), s.setconfig)
                           FROM pg_db_role_setting AS s LEFT JOIN pg_roles AS r ON r.oid = s.setrole
                           WHERE s.setdatabase = (SELECT oid FROM pg_database WHERE datname = current_database())
                           ORDER BY 1) AS settings)")) {
        catalog << row.at("line") << '\n';
    }
    return catalog.str();
}

// The lines of one catalog that the other lacks (as a multiset), each marked with the side it stands on: empty
// when the two are the same, and short enough to read in a test's failure when they are not.
inline std::string catalogDifference(const std::string& first, const std::string& second) {
    std::map<std::string, int> count;
    for (const auto& [text, sign] : {std::pair{&first, 1}, std::pair{&second, -1}}) {
        std::istringstream lines(*text);
        for (std::string line; std::getline(lines, line);) {
            count[line] += sign;
        }
    }
    std::string out;
    int shown = 0;
    for (const auto& [line, n] : count) {
        if (n != 0 && shown++ < 40) {
            out += (n > 0 ? "< " : "> ") + line + "\n";
        }
    }
    return out;
}
