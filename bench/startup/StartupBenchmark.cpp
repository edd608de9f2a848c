// Process start to the first screen shown: jov-voting against a bare Qt program that shows one label,
// measured in the same run.
//
//   bench_startup [--benchmark_repetitions=N ...]
//
// Each iteration starts the program under the offscreen platform and stops the clock when the program hands
// its first painted frame to the screen: Qt's own widget-painting log ("qt.widgets.painting", enabled for
// both programs alike) reports "Flushing QRegion..." for the top-level window. Then the program is killed.
// jov-voting runs with a settings file whose server address has no route (the broadcast address, which no
// unicast connection may use), so its first screen is the connecting screen and nothing waits on the
// network. After the usual table it prints the median start-up time of each and its ratio to the bare label.

#include "SummaryReporter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr const char* kFirstFrameMarker = "qt.widgets.painting: Flushing QRegion";

// A settings file for a server nobody can reach: mode 600, as the client demands.
std::string unreachableSettingsFile() {
    static const std::string path = [] {
        const auto file =
            std::filesystem::temp_directory_path() / ("jov-startup-" + std::to_string(getpid()) + ".conf");
        std::ofstream(file) << "[server]\naddress = 255.255.255.255\npassword = startup-benchmark\n";
        chmod(file.c_str(), 0600);
        return file.string();
    }();
    return path;
}

// Starts the program, waits for the first-frame line on its stderr, kills it. Returns the seconds from
// posix_spawn to that line, or a negative number when the line never came.
double timeToFirstFrame(const std::vector<std::string>& command) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        return -1.0;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);

    std::vector<std::string> env{"QT_QPA_PLATFORM=offscreen", "QT_LOGGING_RULES=qt.widgets.painting=true",
                                 "XDG_RUNTIME_DIR=" + std::filesystem::temp_directory_path().string()};
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::strncmp(*e, "QT_", 3) != 0 && std::strncmp(*e, "XDG_RUNTIME_DIR=", 16) != 0) {
            env.emplace_back(*e);
        }
    }
    std::vector<char*> envp;
    for (auto& e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> args = command;
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        return -1.0;
    }

    double seconds = -1.0;
    std::string seen;
    char buffer[4096];
    for (;;) {
        pollfd p{pipeFds[0], POLLIN, 0};
        if (poll(&p, 1, 10000) <= 0) {
            break; // no frame within 10 s
        }
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0) {
            break; // the program ended without a frame
        }
        seen.append(buffer, static_cast<std::size_t>(n));
        if (seen.find(kFirstFrameMarker) != std::string::npos) {
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            break;
        }
        // Only the tail can still hold the start of the marker.
        if (seen.size() > 4096) {
            seen.erase(0, seen.size() - 256);
        }
    }
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    close(pipeFds[0]);
    return seconds;
}

void runStartup(benchmark::State& state, const std::vector<std::string>& command) {
    for (auto _ : state) {
        const double seconds = timeToFirstFrame(command);
        if (seconds < 0.0) {
            state.SkipWithError("the program showed no first frame");
            break;
        }
        state.SetIterationTime(seconds);
    }
}

void BM_Baseline_BareQtLabel(benchmark::State& state) {
    runStartup(state, {BARE_LABEL_PROGRAM});
}

// For scale: the same bare program, linked with the database client library.
void BM_Reference_BareQtLabelWithLibpq(benchmark::State& state) {
    runStartup(state, {BARE_LABEL_LIBPQ_PROGRAM});
}

void BM_JovVoting_ConnectingScreen(benchmark::State& state) {
    runStartup(state, {JOV_VOTING_PROGRAM, "--config", unreachableSettingsFile()});
}

// Repetitions of the three are interleaved in random order (see main), so that a machine whose load drifts
// during the run weighs on all of them alike; the figures are the medians of the repetitions.
BENCHMARK(BM_Baseline_BareQtLabel)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reference_BareQtLabelWithLibpq)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JovVoting_ConnectingScreen)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// Prints the usual table, then each program's start-up time and its ratio to the bare label.
class RatioReporter : public SummaryReporter {
public:
    void summarize(const Run& run, double seconds) override { m_ms[run.run_name.function_name] = seconds * 1e3; }

    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto base = m_ms.find("BM_Baseline_BareQtLabel");
        std::printf("\n%-32s %14s %12s\n", "program", "first frame ms", "vs baseline");
        for (const auto& [name, ms] : m_ms) {
            if (base == m_ms.end()) {
                std::printf("%-32s %14.1f %12s\n", name.c_str(), ms, "-");
            } else {
                std::printf("%-32s %14.1f %11.2fx\n", name.c_str(), ms, ms / base->second);
            }
        }
    }

private:
    std::map<std::string, double> m_ms;
};

} // namespace

int main(int argc, char** argv) {
    // Nine interleaved repetitions unless the caller says otherwise (a later flag wins).
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::string repetitions = "--benchmark_repetitions=9";
    args.insert(args.begin() + 1, {interleave.data(), repetitions.data()});
    args.push_back(nullptr);
    RatioReporter reporter;
    const int status = runBenchmarks(static_cast<int>(args.size()) - 1, args.data(), reporter);
    std::filesystem::remove(unreachableSettingsFile());
    return status;
}
