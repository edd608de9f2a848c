// Runs every pgTAP file of pgtap/ with pg_prove, each in its own database cloned from the installed
// voting database. The first line of a file says which: "-- database: demo" (with the demo
// election) or "-- database: empty". Files whose names start with "_" are included by the others.
#include "PgTestCluster.h"
#include "ShellCommand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct PgTapFile {
    std::string path;
    std::string name;
    bool withDemo = false;
};

// GoogleTest names a failing case by this.
void PrintTo(const PgTapFile& file, std::ostream* os) {
    *os << file.name << (file.withDemo ? " (demo database)" : " (empty database)");
}

std::vector<PgTapFile> pgTapFiles() {
    std::vector<PgTapFile> files;
    for (const auto& entry : std::filesystem::directory_iterator(JOV_PGTAP_DIR)) {
        const auto path = entry.path();
        if (path.extension() != ".sql" || path.filename().string().front() == '_') {
            continue;
        }
        std::ifstream in(path);
        std::string first;
        std::getline(in, first);
        files.push_back({path.string(), path.stem().string(), first == "-- database: demo"});
    }
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return files;
}

class PgTapFileTest : public ::testing::TestWithParam<PgTapFile> {};

TEST_P(PgTapFileTest, passesUnderPgProve) {
    const auto& file = GetParam();
    auto& cluster = PgTestCluster::shared();
    ASSERT_TRUE(cluster.serverInstalled()) << "the harness did not install server/";
    TestDatabase db(file.withDemo);
    db.superQuery("CREATE EXTENSION pgtap");

    const auto run = runShell("pg_prove --verbose --host " + shellQuoted(cluster.socketDir()) + " --port " +
                              std::to_string(cluster.port()) + " --username " + shellQuoted(cluster.superUser()) +
                              " --dbname " + shellQuoted(db.name()) + " " + shellQuoted(file.path));
    EXPECT_EQ(run.exitCode, 0) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Server, PgTapFileTest, ::testing::ValuesIn(pgTapFiles()),
                         [](const ::testing::TestParamInfo<PgTapFile>& info) { return info.param.name; });

TEST(PgTapFiles, everyBehaviourHasItsFile) {
    std::vector<std::string> names;
    for (const auto& f : pgTapFiles()) {
        names.push_back(f.name);
    }
    for (const char* expected : {"contract", "privileges", "submit_refusals", "replays", "officials", "secrecy"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected << ".sql is missing";
    }
}

} // namespace
