// bench_first_calls: what the server's first calls on a fresh backend cost against the same calls again on
// that backend. See docs/performance.md ("The server's first calls") for the runs and their figures.
#include "FirstCalls.h"
#include "PgTestCluster.h"
#include "VotingDevices.h"

#include <CLI/CLI.hpp>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

// The test harness's private server: the one a test run started ($JOV_TEST_PGENV), or one of this program's
// own, stopped again when the program ends.
class HarnessServer {
public:
    HarnessServer() {
        if (std::getenv("JOV_TEST_PGENV") != nullptr) {
            return;
        }
        char dir[] = "/tmp/jov-first-calls-XXXXXX";
        if (::mkdtemp(dir) == nullptr) {
            return;
        }
        m_dir = dir;
        m_envFile = m_dir + "/pg.env";
        if (PgTestCluster::startFixture(m_envFile, JOV_SERVER_DIR) == 0) {
            ::setenv("JOV_TEST_PGENV", m_envFile.c_str(), 1);
        }
    }
    ~HarnessServer() {
        if (!m_envFile.empty()) {
            PgTestCluster::stopFixture(m_envFile);
            std::error_code ignored;
            std::filesystem::remove_all(m_dir, ignored);
        }
    }
    HarnessServer(const HarnessServer&) = delete;
    HarnessServer& operator=(const HarnessServer&) = delete;
    bool ready() const { return std::getenv("JOV_TEST_PGENV") != nullptr; }

private:
    std::string m_dir;
    std::string m_envFile;
};

} // namespace

int main(int argc, char** argv) {
    CLI::App app("Times the four statements of a visit before the minister chooses (lookup, current session, "
                 "eligibility, candidates) on a fresh backend and again on the same backend, over a device's own "
                 "TLS and SCRAM connection to the test harness's server with the demo election.");
    int repetitions = 40;
    app.add_option("--repetitions", repetitions, "fresh connections, each measured cold then warm")
        ->capture_default_str()
        ->check(CLI::PositiveNumber);
    CLI11_PARSE(app, argc, argv);

    HarnessServer server;
    if (!server.ready()) {
        std::cerr << "bench_first_calls: the test server did not start\n";
        return 1;
    }
    std::vector<FirstCalls::Sample> samples;
    {
        const TestDatabase db(true);
        const DeviceRole device = addDevice(db, "first_calls");
        const std::string conninfo = deviceConnInfo(db, device);
        // The demo election's ministers in turn, each ballot deleted again: every repetition opens a new one.
        constexpr int firstFileNumber = 1001;
        constexpr int ministers = 25;
        for (int i = 0; i < repetitions; ++i) {
            FirstCalls::Sample sample;
            std::string error;
            if (!FirstCalls::measure(conninfo, std::to_string(firstFileNumber + i % ministers), sample, error)) {
                std::cerr << "bench_first_calls: " << error << "\n";
                return 1;
            }
            samples.push_back(sample);
        }
    }
    std::cout << FirstCalls::report(samples);
    return 0;
}
