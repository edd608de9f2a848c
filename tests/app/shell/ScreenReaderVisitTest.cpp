// A blind minister votes alone: the real jov-voting program, on a private X server, in a private D-Bus session
// with the accessibility bus, is driven only through AT-SPI, as a screen reader drives it
// (screen_reader_visit.py: every control found by role and name, worked by its AT-SPI action; no positions, no
// keys). It logs in, enters the check-in code, ticks three candidates, answers the partial-ballot question,
// removes one, casts and reads "Vote Complete"; the server then holds exactly the two votes left on the
// ballot. In a second visit the server is stopped before the cast, and the outage alert's text is read through
// AT-SPI.
#include "AppDelegate.h"
#include "PgTestCluster.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr auto kLimit = std::chrono::seconds(120); // the whole visit; it takes a few seconds

// The driver, run by the system's Python (where python3-pyatspi is installed) inside dbus-run-session. Lines it
// prints are handed to `onLine`, whose answer (when not empty) is written back to it as a line.
class ScreenReader {
public:
    struct Outcome {
        int status = -1; // the driver's exit status; -1 when it had to be killed
        std::vector<std::string> lines;
        std::string errors;
    };

    template <class OnLine> static Outcome run(const std::vector<std::string>& args, OnLine onLine) {
        Outcome outcome;
        int toChild[2];
        int fromChild[2];
        if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "no pipes";
            return outcome;
        }
        const std::string errPath = std::filesystem::temp_directory_path() / ("jov-atspi-" + std::to_string(getpid()));
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP); // its own group: a kill takes all of it
        std::vector<std::string> argStrings{"dbus-run-session", "--", JOV_SYSTEM_PYTHON, JOV_SCREEN_READER_VISIT};
        argStrings.insert(argStrings.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& arg : argStrings) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        pid_t pid = 0;
        const int spawned = posix_spawnp(&pid, "dbus-run-session", &actions, &attributes, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        close(toChild[0]);
        close(fromChild[1]);
        if (spawned != 0) {
            ADD_FAILURE() << "cannot start dbus-run-session";
            close(toChild[1]);
            close(fromChild[0]);
            return outcome;
        }

        const auto deadline = std::chrono::steady_clock::now() + kLimit;
        std::string pending;
        bool open = true;
        while (open && std::chrono::steady_clock::now() < deadline) {
            pollfd watched{fromChild[0], POLLIN, 0};
            if (poll(&watched, 1, 200) <= 0) {
                continue;
            }
            char buffer[512];
            const ssize_t got = read(fromChild[0], buffer, sizeof buffer);
            if (got <= 0) {
                open = false;
                break;
            }
            pending.append(buffer, static_cast<std::size_t>(got));
            for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
                const std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                outcome.lines.push_back(line);
                const std::string answer = onLine(line);
                if (!answer.empty()) {
                    const std::string sent = answer + "\n";
                    EXPECT_EQ(write(toChild[1], sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
                }
            }
        }
        close(toChild[1]);
        close(fromChild[0]);
        int status = 0;
        for (;;) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                break;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                kill(-pid, SIGKILL);
                waitpid(pid, &status, 0);
                break;
            }
            poll(nullptr, 0, 50);
        }
        std::ifstream err(errPath);
        outcome.errors.assign(std::istreambuf_iterator<char>(err), {});
        std::filesystem::remove(errPath);
        return outcome;
    }
};

class ScreenReaderVisit : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* step : {"close_voting(1)", "set_check_in(1, true)", "open_voting(1)"}) {
            db.superQuery(std::string("SELECT vote_admin.") + step);
        }
        // The settings file of a device on the test network, as jov-voting reads it (readable by its owner only).
        m_config = std::filesystem::temp_directory_path() / ("jov-atspi-" + std::to_string(getpid()) + ".conf");
        const auto& cluster = PgTestCluster::shared();
        {
            std::ofstream out(m_config);
            out << "[server]\naddress = 127.0.0.1\nport = " << cluster.port()
                << "\npassword = " << cluster.clientPassword()
                << "\nsslmode = verify-full\nsslrootcert = " << cluster.caCert() << "\n";
        }
        ASSERT_EQ(chmod(m_config.c_str(), 0600), 0);
    }
    void TearDown() override { std::filesystem::remove(m_config); }

    // The desk checks the minister in; the code it gives.
    std::string checkIn(int fileNumber) {
        return db.superQuery("SELECT code FROM vote_admin.check_in(" + std::to_string(fileNumber) + ")")
            .at(0)
            .at("code");
    }
    std::vector<std::string> args(const char* scenario, int fileNumber) {
        return {scenario, JOV_VOTING_PROGRAM, m_config.string(), std::to_string(fileNumber), checkIn(fileNumber)};
    }
    // The names of the candidates with votes on the server.
    std::set<std::string> votedFor() {
        std::set<std::string> names;
        for (const auto& row : db.superQuery("SELECT concat_ws(' ', f.firstname, f.lastname) AS name FROM "
                                             "vote.candidate_tally t JOIN fmindividual f ON f.id = t.candidate_id "
                                             "GROUP BY 1 HAVING sum(t.votes) > 0")) {
            names.insert(row.at("name"));
        }
        return names;
    }
    int castBallots() {
        return std::stoi(db.superQuery("SELECT count(*) AS n FROM vote.ballot_record WHERE ballot_cast").at(0).at("n"));
    }

    // jov-voting connects to the voting database by its own name.
    TestDatabase db{true, AppDelegate::votingDatabase};
    std::filesystem::path m_config;
};

TEST_F(ScreenReaderVisit, aWholeVisitVotedThroughTheScreenReadersInterfaceAlone) {
    std::set<std::string> cast;
    const auto outcome = ScreenReader::run(args("visit", 1001), [&](const std::string& line) {
        if (line.rfind("cast: ", 0) == 0) {
            std::string names = line.substr(6);
            for (auto at = names.find("; "); at != std::string::npos; at = names.find("; ")) {
                cast.insert(names.substr(0, at));
                names.erase(0, at + 2);
            }
            cast.insert(names);
        }
        return std::string();
    });
    ASSERT_EQ(outcome.status, 0) << outcome.errors;
    ASSERT_EQ(cast.size(), 2U) << "three ticked, one removed on the confirmation screen";
    EXPECT_EQ(votedFor(), cast) << "the server counted exactly the ballot read out as cast";
    EXPECT_EQ(castBallots(), 1);
}

TEST_F(ScreenReaderVisit, theOutageAlertIsReadThroughTheScreenReadersInterface) {
    std::unique_ptr<ServerStopped> stopped;
    const auto outcome = ScreenReader::run(args("outage", 1002), [&](const std::string& line) {
        if (line == "stop-server") {
            stopped = std::make_unique<ServerStopped>();
            return std::string("stopped");
        }
        return std::string();
    });
    stopped.reset();
    ASSERT_EQ(outcome.status, 0) << outcome.errors;
    ASSERT_FALSE(outcome.lines.empty());
    EXPECT_THAT(outcome.lines.back(), StartsWith("alert: Disconnected From Database: "));
    EXPECT_THAT(outcome.lines.back(), HasSubstr("Please bring this device to a Velto representative."));
    EXPECT_EQ(castBallots(), 0);
}

} // namespace
