// Runs every pgTAP file of pgtap/ with pg_prove, each in its own database cloned from the installed
// voting database. The first line of a file says which: "-- database: demo" (with the demo
// election) or "-- database: empty". Files whose names start with "_" are included by the others.
#include "PgTestCluster.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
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

std::string shellQuote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

class PgTapFileTest : public ::testing::TestWithParam<PgTapFile> {};

TEST_P(PgTapFileTest, passesUnderPgProve) {
    const auto& file = GetParam();
    auto& cluster = PgTestCluster::shared();
    ASSERT_TRUE(cluster.serverInstalled()) << "the harness did not install server/";
    TestDatabase db(file.withDemo);
    db.superQuery("CREATE EXTENSION pgtap");

    const std::string command = "pg_prove --verbose --host " + shellQuote(cluster.socketDir()) + " --port " +
                                std::to_string(cluster.port()) + " --username " + shellQuote(cluster.superUser()) +
                                " --dbname " + shellQuote(db.name()) + " " + shellQuote(file.path) + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) {
        output.append(buffer, n);
    }
    const int status = ::pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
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
