// The application controller's network watch, with scripted reachability answers and run-loop time advanced
// by hand: which first screen shows, a check a second, the error screen after the 30th failed check, and the
// voting session's connection settings. The database is a port nobody listens on: reaching the login
// screen puts up the connection alert, which is what a reachable server without its database gives.
#include "AlertPresenter.h"
#include "AlertView.h"
#include "AppDelegate.h"
#include "Application.h"
#include "JOVVotingSession.h"
#include "LogCapture.h"
#include "NavigationController.h"
#include "OfflineViewController.h"
#include "TestPlatform.h"
#include "Timer.h"
#include "VeltoDeploymentSettings.h"
#include "VeltoPGConnectionSettings.h"
#include "VotingLoginController.h"
#include "Window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>

#include <string>
#include <vector>

using ::testing::Each;
using ::testing::Eq;

namespace {

// The deployment address, and the host every reachability check in these tests must ask about.
constexpr const char* kAddress = "127.0.0.1";

// The constructor body runs after the platform and application members are built, so the settings
// are in place before any launch call but after the AppDelegate exists; the controller must read
// them only later.
class NetworkWatch : public ::testing::Test {
protected:
    NetworkWatch() {
        VeltoDeploymentSettings settings;
        settings.address = kAddress;
        settings.password = "not-used-here";
        settings.port = "1"; // nothing listens there: connecting fails at once
        VeltoDeploymentSettings::setCurrent(settings);
    }
    // Deployment settings are process-wide through setCurrent, so clearing them here keeps one
    // test's address and port from reaching the next.
    ~NetworkWatch() override { VeltoDeploymentSettings::setCurrent(std::nullopt); }

    // Assumes the application's delegate is the AppDelegate created at member initialisation; the
    // static_cast does no runtime check.
    AppDelegate& controller() { return *static_cast<AppDelegate*>(application.delegate()); }
    // The launch sequence alone, without the became-active report that follows it at a real launch.
    void launchSequence() { controller().didFinishLaunchingWithOptions(application, {}); }
    std::shared_ptr<ViewController> top() { return controller().navigationController()->topViewController(); }
    // Returns null when the top screen is of another kind, so tests use it both as the check and
    // as the way in.
    std::shared_ptr<OfflineViewController> offlineOnTop() {
        return std::dynamic_pointer_cast<OfflineViewController>(top());
    }
    bool loginOnTop() { return std::dynamic_pointer_cast<VotingLoginController>(top()) != nullptr; }
    // Counts the checks the scripted reachability received, which the tests compare with the
    // controller's own networkCalls count.
    int checks() { return platform.reachability().checks(); }

    // Declared before application, so the platform is built first and destroyed last, outliving
    // the controller and its timer.
    TestPlatform platform;
    Application application{std::make_unique<AppDelegate>()};
};

// One scripted false answer: the launch check fails, and the watch must be armed with a single
// one-second timer.
TEST_F(NetworkWatch, unreachableServerShowsConnectingScreenWithSpinnerAndArmsTheTimer) {
    platform.reachability().script({false});
    launchSequence();

    auto offline = offlineOnTop();
    ASSERT_NE(offline, nullptr);
    EXPECT_EQ(offline->title(), "Connecting...");
    EXPECT_EQ(offline->errorString(), "Attempting to connect to the voting network");
    EXPECT_TRUE(offline->spinnerNeeded());
    EXPECT_EQ(controller().navigationController()->viewControllers().size(), 1u);
    EXPECT_EQ(controller().navigationController()->navigationBar().barStyle(), BarStyle::Black);
    EXPECT_TRUE(controller().window()->isKeyWindow());
    EXPECT_EQ(controller().networkCalls(), 1);
    ASSERT_NE(controller().networkTimer(), nullptr);
    EXPECT_DOUBLE_EQ(controller().networkTimer()->timeInterval(), 1.0);
    EXPECT_EQ(platform.runLoop().pendingTimerCount(), 1);
    // Only the launch check has run, so exactly one host has been asked.
    EXPECT_EQ(platform.reachability().hostsAsked(), std::vector<std::string>{kAddress});
}

// How the server answers the checks, and where the watch ends up.
struct WatchCase {
    const char* name;
    // Answers are taken in order; an empty list means every check fails.
    std::vector<bool> answers; // the launch check first; later checks answer false
    // When set, the reachability monitor cannot be built, and the watch must still end on the
    // error screen after 30 calls.
    bool monitorCreationFails;
    // Each second is one timer firing; for example, 29 means the launch check plus 29 timed
    // checks, 30 in all.
    int secondsToEnd; // run-loop seconds from launch to the final screen
    bool endsAtLogin; // else the error screen
};

// Each parameter gets a fresh fixture, so settings, platform and controller never carry over
// between cases.
class WatchCases : public NetworkWatch, public ::testing::WithParamInterface<WatchCase> {};

TEST_P(WatchCases, checkOncePerSecondUntilLoginOrTheErrorScreenAfterTheThirtiethFailure) {
    const WatchCase& c = GetParam();
    // Each answer is queued separately and in order, so the first one answers the launch check.
    for (bool answer : c.answers) {
        platform.reachability().script({answer});
    }
    platform.reachability().setCreationFails(c.monitorCreationFails);
    launchSequence();

    // Before the end: the connecting screen, one check at launch and one per second since.
    for (int second = 0; second < c.secondsToEnd; ++second) {
        // At second s, the controller has made s + 1 calls: the launch check plus one per elapsed
        // second, with the single timer still pending.
        SCOPED_TRACE("after " + std::to_string(second) + " s");
        ASSERT_NE(offlineOnTop(), nullptr);
        EXPECT_EQ(offlineOnTop()->title(), "Connecting...");
        EXPECT_EQ(controller().networkCalls(), second + 1);
        EXPECT_EQ(platform.runLoop().pendingTimerCount(), 1);
        platform.runLoop().advance(1.0);
    }

    // For example, reachableAtTheSecondCheck has secondsToEnd 1, so two calls: the failed launch
    // check and the successful timed one.
    EXPECT_EQ(controller().networkCalls(), c.secondsToEnd + 1);
    if (c.endsAtLogin) {
        EXPECT_TRUE(loginOnTop());
    } else {
        auto offline = offlineOnTop();
        ASSERT_NE(offline, nullptr);
        EXPECT_EQ(offline->title(), "Connection Error");
        EXPECT_EQ(offline->errorString(),
                  "A connection error occurred.\n\nPlease bring this device to a\nVelto representative.");
        EXPECT_FALSE(offline->spinnerNeeded());
    }
    EXPECT_EQ(controller().navigationController()->viewControllers().size(), 1u);
    // Both endings drop the timer pointer as well as the run-loop timer.
    EXPECT_EQ(controller().networkTimer(), nullptr);
    EXPECT_EQ(platform.runLoop().pendingTimerCount(), 0) << "the watch ends on either screen";

    // Nothing happens any more.
    const int checksAtEnd = c.monitorCreationFails ? 0 : checks();
    // A minute more with nothing scheduled must add neither calls nor checks.
    platform.runLoop().advance(60.0);
    EXPECT_EQ(controller().networkCalls(), c.secondsToEnd + 1);
    EXPECT_EQ(c.monitorCreationFails ? 0 : checks(), checksAtEnd);
    EXPECT_THAT(platform.reachability().hostsAsked(), Each(Eq(std::string(kAddress))));
}

// Builds failures false answers and then the last one; for example, failingThen(29, true) gives 30
// answers, so the 30th check succeeds.
std::vector<bool> failingThen(int failures, bool last) {
    std::vector<bool> answers(static_cast<std::size_t>(failures), false);
    answers.push_back(last);
    return answers;
}

// The name lambda turns each case's name field into its test name.
INSTANTIATE_TEST_SUITE_P(
    NetworkWatch, WatchCases,
    ::testing::Values(WatchCase{"reachableAtLaunch", {true}, false, 0, true},
                      WatchCase{"reachableAtTheSecondCheck", failingThen(1, true), false, 1, true},
                      // The reachability test comes before the count: the 30th check still logs in.
                      WatchCase{"reachableAtTheThirtiethCheck", failingThen(29, true), false, 29, true},
                      WatchCase{"neverReachable", {}, false, 29, false},
                      WatchCase{"monitorCannotBeCreated", {}, true, 29, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The server answers reachable, but the database port set by the fixture refuses, so login appears
// with the connection alert over it.
TEST_F(NetworkWatch, reachableServerWithoutItsDatabaseShowsLoginUnderTheConnectionAlert) {
    platform.reachability().script({true});
    launchSequence();

    EXPECT_TRUE(loginOnTop());
    // The alert is read from the shared presenter, not from the controller.
    auto alert = AlertPresenter::shared().visibleAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "Database Connection Error");
    const auto& session = controller().session();
    ASSERT_TRUE(session->connectionError().has_value());
    // The library's words, without its closing line break, end the sentence.
    std::string reason = *session->connectionError();
    while (!reason.empty() && reason.back() == '\n') {
        reason.pop_back();
    }
    // A full stop is appended unless the reason already ends in "?" or "."; for example, a reason
    // ending "server?" is used as it is.
    EXPECT_EQ(alert->message(), "Please bring this device to a Velto representative.\n\nThere was an error connecting "
                                "to kivdata_jov_voting on 127.0.0.1: " +
                                    reason + (reason.back() == '?' || reason.back() == '.' ? "" : "."));
}

TEST_F(NetworkWatch, becomingActiveChangesNeitherTheConnectingNorTheErrorScreen) {
    LogCapture log;
    // Unscripted checks answer false, so every check fails for the whole test.
    platform.reachability().setFallback(false);
    application.launch(); // the launch sequence, then the became-active report
    auto connecting = offlineOnTop();
    ASSERT_NE(connecting, nullptr);
    EXPECT_EQ(controller().networkCalls(), 1);
    EXPECT_EQ(platform.runLoop().pendingTimerCount(), 1);
    EXPECT_TRUE(log.contains("I did become active"));

    // Going hidden and coming back active must neither rerun the launch check nor replace the
    // connecting screen.
    application.handleApplicationStateChange(Qt::ApplicationHidden);
    application.handleApplicationStateChange(Qt::ApplicationActive);
    EXPECT_EQ(offlineOnTop(), connecting);
    EXPECT_EQ(controller().networkCalls(), 1);

    // 29 timer firings plus the launch check make 30 failed calls, which puts up the error screen.
    platform.runLoop().advance(29.0);
    auto error = offlineOnTop();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->title(), "Connection Error");
    application.handleApplicationStateChange(Qt::ApplicationHidden);
    application.handleApplicationStateChange(Qt::ApplicationActive);
    EXPECT_EQ(offlineOnTop(), error) << "the error screen is final";
    EXPECT_EQ(platform.runLoop().pendingTimerCount(), 0);
    EXPECT_EQ(controller().networkCalls(), 30);
}

// Unset optional fields leave the deployment value absent; the expected strings are what the
// session must use in that case or with the override.
struct SettingsCase {
    const char* name;
    std::optional<std::string> port;
    std::optional<std::string> sslmode;
    std::optional<std::string> sslrootcert;
    std::optional<std::string> user;
    const char* expectedPort;
    const char* expectedSslmode;
    const char* expectedUser;
};

// Needs no platform: only the connection settings are built, and no launch runs.
class SessionSettings : public ::testing::TestWithParam<SettingsCase> {
protected:
    ~SessionSettings() override { VeltoDeploymentSettings::setCurrent(std::nullopt); }
};

// Here the settings are set before the AppDelegate is constructed, unlike in the watch fixture.
TEST_P(SessionSettings, comeFromTheVotingValuesAndTheDeploymentSettings) {
    const SettingsCase& c = GetParam();
    VeltoDeploymentSettings deployment;
    deployment.address = "10.20.30.40";
    deployment.password = "s3cret-pass";
    deployment.port = c.port;
    deployment.sslmode = c.sslmode;
    deployment.sslrootcert = c.sslrootcert;
    deployment.user = c.user;
    VeltoDeploymentSettings::setCurrent(deployment);
    AppDelegate controller;

    EXPECT_EQ(controller.jovVotingServerHostname(), "10.20.30.40");
    auto session = controller.session();
    ASSERT_NE(session, nullptr);
    // The session is created once, and repeated calls return the same pointer.
    EXPECT_EQ(controller.session(), session) << "one session for the process";
    EXPECT_EQ(session->delegate(), &controller);
    EXPECT_FALSE(session->isConnected());
    const auto& settings = *session->connectionSettings();
    EXPECT_EQ(settings.hostname(), "10.20.30.40");
    EXPECT_EQ(settings.database(), "kivdata_jov_voting");
    EXPECT_EQ(settings.user(), c.expectedUser);
    EXPECT_EQ(settings.password(), "s3cret-pass");
    EXPECT_EQ(settings.timeout(), "15");
    EXPECT_EQ(settings.linkTimeout(), JOVVotingSession::linkTimeoutSeconds);
    EXPECT_EQ(settings.port(), c.expectedPort);
    EXPECT_EQ(settings.sslmode(), c.expectedSslmode);
    // The root certificate path is passed on unchanged; it is absent when not set.
    EXPECT_EQ(settings.sslrootcert(), c.sslrootcert);
    EXPECT_EQ(settings.options(), std::nullopt);
    EXPECT_EQ(settings.targetSessionAttrs(), std::nullopt) << "one server: libpq takes it whatever it is";
}

class StandbySettings : public ::testing::Test {
protected:
    ~StandbySettings() override { VeltoDeploymentSettings::setCurrent(std::nullopt); }
};

// A primary and its standby: libpq gets both as its host list and keeps the one that takes writes.
TEST_F(StandbySettings, severalAddressesMakeAHostListThatKeepsTheWritableServer) {
    VeltoDeploymentSettings deployment;
    // Spaces around each address and the empty entry after the trailing comma must not reach the
    // host list.
    deployment.address = "10.20.30.40 , 10.20.30.41,";
    deployment.password = "s3cret-pass";
    VeltoDeploymentSettings::setCurrent(deployment);
    AppDelegate controller;
    const auto& settings = *controller.session()->connectionSettings();
    EXPECT_EQ(settings.hostname(), "10.20.30.40,10.20.30.41");
    // With more than one host the session must ask for a writable server, unlike the single-host
    // case where this stays unset.
    EXPECT_EQ(settings.targetSessionAttrs(), "read-write");
}

// One case relies entirely on the built-in voting values; the other overrides every optional
// setting.
INSTANTIATE_TEST_SUITE_P(AppDelegate, SessionSettings,
                         ::testing::Values(SettingsCase{"builtInVotingValues", std::nullopt, std::nullopt, std::nullopt,
                                                        std::nullopt, "9567", "disable", "velto_admin"},
                                           SettingsCase{"siteOverrides", "6543", "verify-full",
                                                        "/etc/jov-voting/ca.crt", "device_17", "6543", "verify-full",
                                                        "device_17"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
