/*
 * Tests the screen shown once a ballot is accepted. castBallot drives a whole visit through the
 * shared fixture, ticking five candidates and tapping cast, and records the manual clock at
 * acceptance. The tests then check the bar, the closed connection and a ticker that ends the
 * process with status 0 exactly five seconds later, and only once. Time moves only when the run
 * loop is advanced by hand, and the platform records exit statuses. Other cases tap back to login
 * within the five seconds, and check contrast and fit of the message and button.
 */
#include "CandidateScreensFixture.h"

#include "Button.h"
#include "Timer.h"
#include "View.h"

using namespace screens_test;

namespace {

class CandidateSubmissionViewControllerTest : public CandidateScreensTest {
protected:
    // A whole visit up to an accepted ballot of five; the vote complete screen is on top.
    std::shared_ptr<CandidateSubmissionViewController> castBallot() {
        auto selection = logInAndShowCandidates();
        tick(*selection, 5);
        auto confirmation = selection->candidateConfirmationViewController();
        EXPECT_EQ(top(), confirmation);
        // Read just before the tap: the manual clock stands still until advanced, so the ticker's
        // fire date must equal this value plus 5.0.
        acceptedAt = platform.runLoop().now();
        tap(confirmation->castButton());
        auto complete = confirmation->candidateSubmissionViewController();
        EXPECT_EQ(top(), complete);
        EXPECT_EQ(ballotState(), "cast");
        return complete;
    }
    double acceptedAt = 0.0;
};

TEST_F(CandidateSubmissionViewControllerTest, closesTheConnectionAndEndsTheProcessFiveSecondsAfterAcceptance) {
    auto complete = castBallot();
    EXPECT_EQ(bar().titleLabel()->text().toStdString(), "Vote Complete");
    EXPECT_FALSE(bar().showsBackButton());
    EXPECT_FALSE(bar().leftButton()->isVisible());
    EXPECT_FALSE(session->isConnected());
    ASSERT_NE(complete->myTicker(), nullptr);
    EXPECT_DOUBLE_EQ(complete->myTicker()->fireDate(), acceptedAt + 5.0);

    // At 4.999 s the ticker is one millisecond short of its fire date; the next 0.001 s reaches
    // exactly acceptedAt + 5.0.
    platform.runLoop().advance(4.999);
    EXPECT_TRUE(platform.exitStatuses().empty());
    EXPECT_TRUE(complete->myTicker()->isValid());
    platform.runLoop().advance(0.001);
    EXPECT_EQ(platform.exitStatuses(), std::vector<int>{0});
    EXPECT_FALSE(complete->myTicker()->isValid());
    // Once only.
    platform.runLoop().advance(60.0);
    EXPECT_EQ(platform.exitStatuses(), std::vector<int>{0});
}

// Back to login at any time within the five seconds: no exit, ever; the connection stays closed.
class BackToLoginTest : public CandidateSubmissionViewControllerTest, public ::testing::WithParamInterface<double> {};

TEST_P(BackToLoginTest, tappingBackToLoginWithinFiveSecondsCancelsTheExit) {
    auto complete = castBallot();
    platform.runLoop().advance(GetParam());
    ASSERT_TRUE(platform.exitStatuses().empty());

    tap(complete->backToLoginButton());
    EXPECT_EQ(top(), login);
    EXPECT_FALSE(complete->myTicker()->isValid());
    EXPECT_EQ(platform.runLoop().pendingTimerCount(), 0);
    platform.runLoop().advance(60.0);
    EXPECT_TRUE(platform.exitStatuses().empty());
    EXPECT_FALSE(session->isConnected());
}

// The start, the middle and the last millisecond before the fire date at 5.0 s.
INSTANTIATE_TEST_SUITE_P(Within, BackToLoginTest, ::testing::Values(0.0, 2.5, 4.999));

TEST_F(CandidateSubmissionViewControllerTest, theMessageAndButtonReadClearlyOverTheBackground) {
    auto complete = castBallot();
    QPushButton* button = complete->backToLoginButton();
    EXPECT_TRUE(button->isVisible());
    EXPECT_GE(button->height(), 44);
    // 7:1 is the WCAG enhanced (AAA) contrast level for normal text.
    EXPECT_GE(contrast(Button::currentTitleColor(button), *View::backgroundColor(button)), 7.0);

    QLabel* message = complete->completionMessage();
    EXPECT_TRUE(labelTextFits(message)) << Label::text(message);
    // Hidden for the grab so the image holds only what lies behind the text; worstContrastAgainst
    // then compares the text colour with each of those pixels.
    message->setVisible(false);
    const QImage behind = complete->view()->grab(message->geometry()).toImage();
    message->setVisible(true);
    EXPECT_GE(worstContrastAgainst(toQColor(Label::textColor(message)), behind), 7.0);
}

} // namespace
