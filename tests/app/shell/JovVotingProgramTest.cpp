// jov-voting as an operator starts it: a settings file it cannot use ends it at once with status 2 and a
// message on stderr that names the file, before any window opens (the event loop never starts, so the
// program ends by itself).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// The program is spawned with this environment, so the QT_QPA_PLATFORM value that run sets in the
// test process reaches the child.
extern char** environ;

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

namespace {

// What run gathers from one start of the program; a failed spawn leaves the defaults, with status
// -1 and empty text.
struct Outcome {
    // A death by any signal also gives -1, because only WIFEXITED statuses are kept.
    int status = -1; // exit status, or -1 when it had to be killed
    std::string out;
    std::string err;
};

// Runs the program with the arguments under the offscreen platform; kills it after `limit`.
Outcome run(const std::vector<std::string>& args, std::chrono::seconds limit = std::chrono::seconds(20)) {
    // The folder is named after the test process id, so test processes running side by side do not
    // share output files.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("jov-program-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string outPath = (dir / "out").string();
    const std::string errPath = (dir / "err").string();

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Output goes to files rather than pipes, because nothing is read until the program ends.
    // O_TRUNC keeps anything left from an earlier run out of the result.
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The first argument is the program path itself, followed by the caller's arguments.
    std::vector<std::string> argStrings{JOV_VOTING_PROGRAM};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argStrings) {
        // The pointers point into argStrings, so argStrings must not change until posix_spawn has
        // run.
        argv.push_back(a.data());
    }
    // posix_spawn needs a null entry to end the argument list.
    argv.push_back(nullptr);
    // setenv changes the test process's own environment, which the child inherits. The offscreen
    // platform lets the program run without a display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);

    pid_t pid = 0;
    Outcome outcome;
    if (posix_spawn(&pid, JOV_VOTING_PROGRAM, &actions, nullptr, argv.data(), environ) != 0) {
        ADD_FAILURE() << "cannot start " << JOV_VOTING_PROGRAM;
        return outcome;
    }
    posix_spawn_file_actions_destroy(&actions);

    int wstatus = 0;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The loop polls with WNOHANG every 20 ms until the program exits or the deadline passes. With
    // the 20 s default, that is about 1000 checks at most.
    for (;;) {
        const pid_t done = waitpid(pid, &wstatus, WNOHANG);
        if (done == pid) {
            outcome.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // A blocking waitpid after the kill reaps the child, and status stays -1.
            waitpid(pid, &wstatus, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    auto slurp = [](const std::string& path) {
        std::ifstream in(path);
        // A file that could not be opened reads as an empty string.
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    outcome.out = slurp(outPath);
    outcome.err = slurp(errPath);
    std::filesystem::remove_all(dir);
    return outcome;
}

// Each test gets a settings folder named after the process id, and TearDown removes it after every
// test.
class SettingsFiles : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = std::filesystem::temp_directory_path() / ("jov-settings-" + std::to_string(getpid()));
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::string write(const std::string& name, const std::string& contents, mode_t mode) {
        const std::string path = (m_dir / name).string();
        // The temporary stream is closed at the end of this statement, so the contents are written
        // out before chmod runs.
        std::ofstream(path) << contents;
        // chmod sets the exact mode after creation, whatever the umask. For example, 0644 really
        // makes the file readable by others.
        chmod(path.c_str(), mode);
        return path;
    }

    std::filesystem::path m_dir;
};

// One refused settings case. Its name becomes the test name suffix.
struct Refusal {
    const char* name;
    const char* contents; // null: no file at all
    mode_t mode;
};

class RefusedSettings : public SettingsFiles, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusedSettings, endTheProgramWithStatusTwoAndAMessageNamingTheFile) {
    const Refusal& c = GetParam();
    const std::string path =
        c.contents != nullptr ? write("client.conf", c.contents, c.mode) : (m_dir / "missing.conf").string();

    const Outcome outcome = run({"--config", path});

    EXPECT_EQ(outcome.status, 2);
    EXPECT_THAT(outcome.err, StartsWith("jov-voting: "));
    EXPECT_THAT(outcome.err, HasSubstr(path));
    // Only some cases put the password in the file. The check is that stderr never echoes it.
    EXPECT_THAT(outcome.err, Not(HasSubstr("s3cret-pass"))) << "the password is never shown";
    EXPECT_EQ(outcome.out, "");
}

INSTANTIATE_TEST_SUITE_P(Program, RefusedSettings,
                         ::testing::Values(Refusal{"missingFile", nullptr, 0},
                                           Refusal{"readableByOthers",
                                                   "[server]\naddress = 10.0.0.1\npassword = s3cret-pass\n", 0644},
                                           Refusal{"noAddress", "[server]\npassword = s3cret-pass\n", 0600},
                                           Refusal{"noPassword", "[server]\naddress = 10.0.0.1\n", 0600},
                                           Refusal{"relativeCaCertificate",
                                                   "[server]\naddress = 10.0.0.1\npassword = s3cret-pass\n"
                                                   "sslmode = verify-full\nsslrootcert = ca.crt\n",
                                                   0600}),
                         [](const auto& info) { return std::string(info.param.name); });

// "--config" is given as the last argument, with no path after it.
TEST(Program, configWithoutAFileNameIsRefusedWithStatusTwo) {
    const Outcome outcome = run({"--config"});
    EXPECT_EQ(outcome.status, 2);
    EXPECT_THAT(outcome.err, HasSubstr("--config"));
}

TEST(Program, helpPrintsTheUsageAndTheDefaultSettingsFile) {
    const Outcome outcome = run({"--help"});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_THAT(outcome.out, HasSubstr("jov-voting [--config PATH]"));
    EXPECT_THAT(outcome.out, HasSubstr("/etc/jov-voting/client.conf"));
}

} // namespace
