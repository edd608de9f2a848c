// An upgrade replaces the program's file while the client runs: the client ends (status 0, so the service
// manager starts the new program) only at a check that finds the login screen idle, never during a visit.
// The client runs as jov-voting runs it, against the real voting database; the program file is a real file that
// is replaced the way a package upgrade replaces it (a new file renamed over the path).
#include "ProgramUpgradeWatch.h"
#include "LogCapture.h"
#include "RunningClient.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

class UpgradeWatch : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        writeFile(programPath(), "the running program");
        const auto running = ProgramUpgradeWatch::identityOf(programPath());
        ASSERT_TRUE(running.has_value());
        client.application().launch();
        ASSERT_NE(client.topAs<VotingLoginController>(), nullptr);
        watch = std::make_unique<ProgramUpgradeWatch>(programPath(), *running, [this] {
            return ProgramUpgradeWatch::loginScreenIdle(client.controller().navigationController().get());
        });
    }

    std::string programPath() const { return folder.filePath("jov-voting").toStdString(); }
    static void writeFile(const std::string& path, const char* text) {
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    // As a package upgrade does it: the new file written beside the old one, then renamed over its path.
    void upgrade() {
        const std::string next = programPath() + ".new";
        writeFile(next, "the new program");
        ASSERT_EQ(std::rename(next.c_str(), programPath().c_str()), 0);
    }
    void tapKey(const char* name) {
        auto login = client.topAs<VotingLoginController>();
        ASSERT_NE(login, nullptr);
        login->outlet<QPushButton>(name)->click();
    }
    const std::vector<int>& exits() { return client.platform().exitStatuses(); }
    void wait(double seconds) { client.platform().runLoop().advance(seconds); }

    QTemporaryDir folder;
    TestDatabase db{true};
    RunningClient client{db};
    LogCapture log;
    std::unique_ptr<ProgramUpgradeWatch> watch;
};

TEST_F(UpgradeWatch, anUpgradeAtTheIdleLoginScreenEndsTheProcessNormallyAtTheNextCheck) {
    wait(3 * ProgramUpgradeWatch::checkInterval);
    EXPECT_FALSE(watch->programReplaced());
    EXPECT_TRUE(exits().empty()) << "nothing was upgraded";

    upgrade();
    EXPECT_TRUE(watch->programReplaced());
    EXPECT_TRUE(exits().empty()) << "the process ends at a check, not at once";
    wait(ProgramUpgradeWatch::checkInterval);
    EXPECT_EQ(exits(), std::vector<int>{ProgramUpgradeWatch::exitStatus});
    EXPECT_TRUE(
        log.contains("The program " + programPath() +
                     " was replaced by an upgrade; ending at the idle login screen so that the new one starts"));
    wait(3 * ProgramUpgradeWatch::checkInterval);
    EXPECT_EQ(exits().size(), 1U) << "one ending, no further checks";
}

// Each way a visit can be under way when the upgrade lands, and how the device gets back to the idle login.
struct VisitCase {
    const char* label;
    bool loginOnTop;
    std::function<void()> begin;
    std::function<void()> end;
};

TEST_F(UpgradeWatch, anUpgradeDuringAVisitWaitsUntilTheLoginScreenIsIdleAgain) {
    const std::vector<VisitCase> cases = {
        {"a file number half typed", true,
         [this] {
             tapKey("key1");
             tapKey("key0");
         },
         [this] { tapKey("keyBackspace"); }},
        {"the candidate screen of a logged-in minister", false, [this] { client.logIn("1001"); },
         [this] { client.navigation().popToRootViewControllerAnimated(false); }},
    };
    upgrade();
    for (const auto& visit : cases) {
        SCOPED_TRACE(visit.label);
        visit.begin();
        ASSERT_EQ(client.topAs<VotingLoginController>() != nullptr, visit.loginOnTop);
        wait(10 * ProgramUpgradeWatch::checkInterval);
        EXPECT_TRUE(exits().empty()) << "a visit under way is never cut short";
        visit.end();
    }
    ASSERT_NE(client.topAs<VotingLoginController>(), nullptr);
    wait(ProgramUpgradeWatch::checkInterval);
    EXPECT_EQ(exits(), std::vector<int>{ProgramUpgradeWatch::exitStatus});
}

TEST_F(UpgradeWatch, aRemovedProgramIsNoUpgrade) {
    ASSERT_TRUE(QFile::remove(QString::fromStdString(programPath())));
    EXPECT_FALSE(watch->programReplaced());
    wait(10 * ProgramUpgradeWatch::checkInterval);
    EXPECT_TRUE(exits().empty()) << "removal stops the service itself; ending here would only start a missing program";
}

TEST(UpgradeWatchOfTheRunningProgram, namesThisProcessesOwnFile) {
    auto watch = ProgramUpgradeWatch::forRunningProgram([] { return true; });
    ASSERT_NE(watch, nullptr);
    EXPECT_FALSE(watch->programReplaced()) << "the test program's file is the one running";
}

} // namespace
