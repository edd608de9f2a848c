// The application controller against the real voting database: the launch sequence and its rerun when the
// application becomes active, the uncast ballot deleted on going to the background, termination, and the
// three alerts, each caused by a real fault.
#include "CandidateListViewController.h"
#include "LogCapture.h"
#include "OfflineViewController.h"
#include "RunningClient.h"
#include "Window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QLabel>

#include <algorithm>

using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

class Controller : public ::testing::Test {
protected:
    int linesContaining(const std::string& text) {
        const auto lines = log.lines();
        return static_cast<int>(std::count_if(
            lines.begin(), lines.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; }));
    }

    TestDatabase db{true};
    RunningClient client{db};
    LogCapture log;
};

TEST_F(Controller, coldStartWithServerReachableShowsLoginThenRunsTheLaunchSequenceAgainOnBecomingActive) {
    client.controller().didFinishLaunchingWithOptions(client.application(), {});
    std::weak_ptr<ViewController> firstLogin = client.topAs<VotingLoginController>();
    ASSERT_FALSE(firstLogin.expired());
    Window* firstWindow = client.controller().window().get();
    EXPECT_TRUE(client.session().isConnected());
    EXPECT_EQ(linesContaining("Successfully connected to"), 1);

    client.controller().applicationDidBecomeActive(client.application());

    // A new window, stack and login screen; the count starts again; connect finds the connection open.
    auto login = client.topAs<VotingLoginController>();
    ASSERT_NE(login, nullptr);
    EXPECT_TRUE(firstLogin.expired()) << "the earlier login screen went with its stack";
    EXPECT_NE(client.controller().window().get(), firstWindow);
    EXPECT_TRUE(client.controller().window()->isKeyWindow());
    EXPECT_EQ(client.controller().networkCalls(), 1);
    EXPECT_EQ(client.platform().reachability().checks(), 2);
    EXPECT_EQ(linesContaining("I did become active"), 1);
    EXPECT_EQ(linesContaining("Bypassing connection to " + db.name() +
                              " on 127.0.0.1 because a connection is already established"),
              1);
    EXPECT_EQ(linesContaining("Successfully connected to"), 1);
    EXPECT_EQ(login->session(), client.controller().session());
    EXPECT_EQ(client.alert(), nullptr);
    EXPECT_EQ(client.platform().runLoop().pendingTimerCount(), 0);
}

// The server honours the deletion of a device with a role of its own; the shared role's it refuses (it cannot
// tell that role's devices apart), which the domain and server tests show.
TEST(ControllerOfADeviceWithItsOwnRole, goingToTheBackgroundDeletesTheOpenBallotAndChangesNoScreen) {
    TestDatabase db{true};
    RunningClient client(db, RunningClient::ownDeviceSettings(db));
    LogCapture log;
    client.application().launch();
    client.logIn("1001");
    auto candidates = client.topAs<CandidateListViewController>();
    ASSERT_NE(candidates, nullptr);
    EXPECT_EQ(client.ballots(1001, false), 1);

    client.application().handleApplicationStateChange(Qt::ApplicationHidden);
    EXPECT_TRUE(log.contains("I am going back"));
    EXPECT_EQ(client.ballots(1001, false), 0);
    EXPECT_EQ(client.top(), candidates);

    // Back in front with a later voting screen on top: no screen changes.
    client.application().handleApplicationStateChange(Qt::ApplicationActive);
    EXPECT_EQ(client.top(), candidates);
    EXPECT_EQ(client.platform().reachability().checks(), 2) << "only the launch's own two checks";
}

TEST_F(Controller, goingToTheBackgroundBeforeAnyLoginSendsNothing) {
    client.application().launch();
    log.clear();

    client.application().handleApplicationStateChange(Qt::ApplicationHidden);

    EXPECT_EQ(log.lines(), std::vector<std::string>{"I am going back"});
}

TEST_F(Controller, returningToTheLoginScreenFromTheBackgroundStartsAFreshLogin) {
    client.application().launch();
    auto login = client.topAs<VotingLoginController>();
    ASSERT_NE(login, nullptr);
    login->outlet<QPushButton>("key4")->click();

    client.application().handleApplicationStateChange(Qt::ApplicationHidden);
    client.platform().reachability().script({false});
    client.application().handleApplicationStateChange(Qt::ApplicationActive);

    // The server is unreachable now: the connecting screen and the checks begin anew.
    auto connecting = client.topAs<OfflineViewController>();
    ASSERT_NE(connecting, nullptr);
    EXPECT_EQ(connecting->title(), "Connecting...");
    EXPECT_EQ(client.platform().runLoop().pendingTimerCount(), 1);
    client.platform().runLoop().advance(1.0);
    auto fresh = client.topAs<VotingLoginController>();
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, login);
    EXPECT_EQ(fresh->pin(), "");
}

TEST_F(Controller, terminationDisconnectsAnOpenConnection) {
    client.application().launch();
    ASSERT_TRUE(client.session().isConnected());
    log.clear();

    client.application().terminate();

    EXPECT_EQ(log.lines(), (std::vector<std::string>{"I am Being terminated",
                                                     "Debug: Disconnected from " + db.name() + " on 127.0.0.1"}));
    EXPECT_FALSE(client.session().isConnected());
}

TEST_F(Controller, terminationWhileNotConnectedOnlySaysSo) {
    client.platform().reachability().setFallback(false);
    client.application().launch();
    log.clear();

    client.application().terminate();

    EXPECT_EQ(log.lines(), std::vector<std::string>{"I am Being terminated"});
}

// --- The three alerts, each from a real fault

TEST_F(Controller, stoppedServerShowsLoginUnderTheDatabaseConnectionErrorAlert) {
    ServerStopped stopped;
    client.application().launch();

    EXPECT_NE(client.topAs<VotingLoginController>(), nullptr) << "the login screen is shown all the same";
    auto alert = client.alert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "Database Connection Error");
    ASSERT_TRUE(client.session().connectionError().has_value());
    EXPECT_THAT(*client.session().connectionError(), HasSubstr("Connection refused"));
    // The library's own words, ended as one sentence: its closing line break and question mark are kept from
    // leaving a lone "." on a line of its own.
    std::string reason = *client.session().connectionError();
    ASSERT_EQ(reason.back(), '\n');
    reason.pop_back();
    ASSERT_EQ(reason.back(), '?');
    EXPECT_EQ(alert->message(), "Please bring this device to a Velto representative.\n\nThere was an error "
                                "connecting to " +
                                    db.name() + " on 127.0.0.1: " + reason);
    EXPECT_EQ(alert->numberOfButtons(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "OK");
    // The launch and its rerun on becoming active each tried once.
    EXPECT_EQ(AlertPresenter::shared().queuedCount(), 1);
}

TEST_F(Controller, connectionLostWithTheServerDownShowsDisconnectedFromDatabase) {
    client.application().launch();
    ASSERT_TRUE(client.session().isConnected());
    db.terminateBackends();
    ServerStopped stopped;

    client.logIn("1001");

    auto alert = client.alert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "Disconnected From Database");
    EXPECT_EQ(alert->message(),
              "Please bring this device to a Velto representative.\n\nThe connection to the database has been broken.");
    EXPECT_TRUE(log.contains("Reset failed."));
    EXPECT_FALSE(client.session().isConnected());
    // The number could not be checked: behind the alert it stays, neither accepted nor called not accepted.
    auto login = client.topAs<VotingLoginController>();
    ASSERT_NE(login, nullptr);
    EXPECT_FALSE(login->invalidPinMessage()->isVisible());
    EXPECT_EQ(login->pin(), "1001");
}

TEST_F(Controller, serverSideErrorShowsSqlErrorOccurredWithTheServersText) {
    client.application().launch();
    db.superQuery("ALTER TABLE public.fmindividual RENAME TO fmindividual_withdrawn");

    client.logIn("1001");

    auto alert = client.alert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "SQL Error Occurred");
    // The error text as the session passed it (and logged it).
    const auto lines = log.lines();
    const auto logged = std::find_if(lines.begin(), lines.end(),
                                     [](const std::string& line) { return line.rfind("Debug: SQL Error: ", 0) == 0; });
    ASSERT_NE(logged, lines.end());
    const std::string error = logged->substr(std::string("Debug: SQL Error: ").size());
    EXPECT_THAT(error, HasSubstr("relation \"fmindividual\" does not exist"));
    EXPECT_EQ(alert->message(), "Please bring this device to a Velto representative.\n\nA SQL error has occurred "
                                "interacting with the database. The error was: " +
                                    error);
    EXPECT_FALSE(client.session().isConnected()) << "the session closes its connection after an SQL error";
}

} // namespace
