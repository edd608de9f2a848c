// A ballot left open on a shared device: after the idle time the voter is asked "Are you still voting?" with a
// countdown; continuing keeps the ballot, silence deletes it and shows the login screen, and nothing of this
// happens while a submission is on its way. Time is the manual run loop's, advanced by hand; touches are real
// input events.
#include "CandidateScreensFixture.h"

#include "IdleBallotWatch.h"
#include "VeltoDeploymentSettings.h"
#include "VeltoLogger.h"

#include <QKeyEvent>

#include <spdlog/logger.h>
#include <spdlog/sinks/base_sink.h>

#include <functional>
#include <mutex>

using namespace screens_test;

namespace {

// Runs an action when a log line holding `text` is written (once), in the middle of whatever logs it.
class OnLogLine : public spdlog::sinks::base_sink<std::mutex> {
public:
    OnLogLine(std::string text, std::function<void()> action) : m_text(std::move(text)), m_action(std::move(action)) {}

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        if (m_action && std::string_view(msg.payload.data(), msg.payload.size()).find(m_text) != std::string::npos) {
            auto action = std::move(m_action);
            m_action = nullptr;
            action();
        }
    }
    void flush_() override {}

private:
    std::string m_text;
    std::function<void()> m_action;
};

class IdleBallotTest : public CandidateScreensTest {
protected:
    void TearDown() override {
        VeltoDeploymentSettings::setCurrent(std::nullopt);
        CandidateScreensTest::TearDown();
    }
    void advance(double seconds) { platform.runLoop().advance(seconds); }
    static bool warningShown() {
        auto alert = visibleAlert();
        return alert && alert->title() == std::optional<std::string>(IdleBallotWatch::warningTitle);
    }
    // A key press on the screen, as a keyboard or keypad gives it.
    static void pressKey(QWidget* widget, Qt::Key key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(widget, &press);
    }
    std::shared_ptr<CandidateConfirmationViewController> confirmFullBallot() {
        auto selection = logInAndShowCandidates();
        tick(*selection, 5); // the filling tap moves on by itself
        return selection->candidateConfirmationViewController();
    }
};

TEST_F(IdleBallotTest, aWarningCountsDownAfterTwoMinutesWithoutATouch) {
    auto screen = logInAndShowCandidates();
    advance(119.0);
    EXPECT_FALSE(warningShown());
    advance(1.0);
    ASSERT_TRUE(warningShown());
    EXPECT_EQ(visibleAlert()->message(), "Your ballot will be closed in 30 seconds unless you continue.");
    EXPECT_EQ(AlertPresenter::shared().messageLabel()->text().toStdString(),
              "Your ballot will be closed in 30 seconds unless you continue.");
    EXPECT_EQ(visibleAlert()->buttonTitleAtIndex(0), IdleBallotWatch::continueButtonTitle);
    advance(29.0);
    EXPECT_EQ(AlertPresenter::shared().messageLabel()->text().toStdString(),
              "Your ballot will be closed in 1 second unless you continue.");
    EXPECT_EQ(top(), screen);
    EXPECT_EQ(ballotState(), "uncast");
}

// Every touch or key starts the two minutes again, on both screens.
TEST_F(IdleBallotTest, touchesAndKeysPutTheWarningOff) {
    auto selection = logInAndShowCandidates();
    advance(100.0);
    const auto rows = namedRowsOf(selection->tableView());
    tapRow(selection->tableView(), rows[0]);
    advance(100.0);
    EXPECT_FALSE(warningShown()) << "a tap 100 s ago";
    pressKey(selection->tableView(), Qt::Key_Down);
    advance(119.0);
    EXPECT_FALSE(warningShown()) << "a key 119 s ago";
    advance(1.0);
    EXPECT_TRUE(warningShown());
}

TEST_F(IdleBallotTest, continuingKeepsTheBallotAndTheSelection) {
    auto screen = logInAndShowCandidates();
    tick(*screen, 2);
    advance(125.0);
    ASSERT_TRUE(warningShown());
    answerAlert(IdleBallotWatch::continueButtonTitle);
    EXPECT_EQ(visibleAlert(), nullptr);
    // A full idle time again before the next warning; no reset meanwhile.
    advance(119.0);
    EXPECT_FALSE(warningShown());
    EXPECT_EQ(top(), screen);
    EXPECT_EQ(screen->candidateList()->selectionCount(), 2);
    EXPECT_EQ(ballotState(), "uncast");
    advance(1.0);
    EXPECT_TRUE(warningShown());
}

// Without an answer the ballot is released as a logout releases it, from either screen; a question the voter
// left open goes with it, and the next voter sees the login screen with nobody's name.
struct SilenceCase {
    const char* label;
    bool onConfirmation;
};
class IdleSilenceTest : public IdleBallotTest, public ::testing::WithParamInterface<SilenceCase> {};

TEST_P(IdleSilenceTest, silenceDeletesTheBallotAndShowsTheLogin) {
    auto selection = logInAndShowCandidates();
    tick(*selection, 3);
    const std::string openBallot = ballotID();
    if (GetParam().onConfirmation) {
        tapNext();
        answerAlert("Yes");
        auto confirmation = selection->candidateConfirmationViewController();
        ASSERT_EQ(top(), confirmation);
        confirmation->setMessageShown(false);
        tap(confirmation->castButton()); // asks "Confirm Selection", left unanswered
    } else {
        tapLogout(); // asks "Confirm Logout", left unanswered
    }
    ASSERT_NE(visibleAlert(), nullptr);
    ASSERT_FALSE(warningShown());

    advance(120.0);
    ASSERT_TRUE(warningShown()) << "the open question gives way to the warning";
    EXPECT_EQ(AlertPresenter::shared().queuedCount(), 0);
    advance(29.5);
    EXPECT_NE(top(), login);
    EXPECT_EQ(ballotState(), "uncast");
    advance(0.5);

    EXPECT_EQ(top(), login);
    EXPECT_EQ(visibleAlert(), nullptr);
    EXPECT_EQ(superValue("SELECT count(*) FROM " + storedBallot(openBallot)), "0") << "the ballot is deleted";
    EXPECT_FALSE(selection->view()->isVisible());
    EXPECT_EQ(bar().titleLabel()->text().toStdString(), "JOV Voting Login");
    // Nothing more happens on the login screen, however long it waits.
    advance(1000.0);
    EXPECT_EQ(platform.runLoop().pendingTimerCount(), 0);
    EXPECT_EQ(visibleAlert(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Silence, IdleSilenceTest,
                         ::testing::Values(SilenceCase{"candidates", false}, SilenceCase{"confirmation", true}),
                         [](const auto& info) { return std::string(info.param.label); });

// The server takes its time with the ballot: the clock runs on while the submission waits for its answer, and
// neither the warning nor the reset comes; the vote is recorded and shown as such.
TEST_F(IdleBallotTest, noWarningNorResetWhileASubmissionIsOnItsWay) {
    auto confirmation = confirmFullBallot();
    ASSERT_EQ(top(), confirmation);
    advance(100.0);
    bool quietDuringSubmission = false;
    auto onTheWay = std::make_shared<OnLogLine>("vote.submit_vote(", [&] {
        advance(300.0); // far past the warning and the countdown
        quietDuringSubmission = !warningShown() && top() == confirmation;
    });
    auto logger = VeltoLogger::logger();
    logger->sinks().push_back(onTheWay);
    tap(confirmation->castButton());
    logger->sinks().erase(std::remove(logger->sinks().begin(), logger->sinks().end(), onTheWay), logger->sinks().end());

    EXPECT_TRUE(quietDuringSubmission);
    EXPECT_EQ(ballotState(), "cast");
    EXPECT_NE(std::dynamic_pointer_cast<CandidateSubmissionViewController>(top()), nullptr);
    EXPECT_FALSE(warningShown());
}

// The timings are the deployment's: [voting] idle_warning_seconds and idle_reset_seconds.
TEST_F(IdleBallotTest, theTimingsComeFromTheSettingsFile) {
    VeltoDeploymentSettings settings;
    settings.address = "127.0.0.1";
    settings.password = "made-up";
    settings.idleWarningSeconds = 45;
    settings.idleResetSeconds = 10;
    VeltoDeploymentSettings::setCurrent(settings);
    auto screen = logInAndShowCandidates();
    advance(44.0);
    EXPECT_FALSE(warningShown());
    advance(1.0);
    ASSERT_TRUE(warningShown());
    EXPECT_EQ(visibleAlert()->message(), IdleBallotWatch::warningMessage(10));
    advance(10.0);
    EXPECT_EQ(top(), login);
    EXPECT_EQ(ballotState(), "none");
}

} // namespace
