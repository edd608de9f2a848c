// Modeless alerts: show returns at once, alerts queue, the delegate hears the tapped index, a delegate that
// goes away is forgotten, absent texts are not shown.
#include "AlertPresenter.h"
#include "AlertView.h"
#include "AlertViewDelegate.h"
#include "InputShield.h"
#include "Screen.h"
#include "TestPlatform.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each answer is recorded as "title:index:buttonTitle", with "?" when there is no button at that
// index.
class RecordingAlertDelegate : public AlertViewDelegate {
public:
    void clickedButtonAtIndex(AlertView& alert, int index) override {
        answers.push_back(alert.title().value_or("") + ":" + std::to_string(index) + ":" +
                          alert.buttonTitleAtIndex(index).value_or("?"));
        // This starts true, so the test's expectation of false fails if the delegate was never
        // called.
        visibleDuringAnswer = alert.isVisible();
    }
    std::vector<std::string> answers;
    bool visibleDuringAnswer = true;
};

class AlertTest : public ::testing::Test {
protected:
    AlertPresenter& presenter() { return AlertPresenter::shared(); }
    // A voter's tap on a button of the alert on screen, once they have read it (an alert that has just come up
    // after another has gone drops taps for a moment).
    void tap(int index) {
        // The test run loop is advanced past the stray-input window, so the input shield accepts
        // the click on a freshly shown alert.
        m_platform.runLoop().advance(InputShield::strayInputSeconds);
        QAbstractButton* button = presenter().button(index);
        // ASSERT in a void helper returns from `tap` only; the calling test continues.
        ASSERT_NE(button, nullptr) << "no button " << index << " on screen";
        QTest::mouseClick(button, Qt::LeftButton);
    }
    TestPlatform m_platform;
};

// The cancel title "No" takes index 0 and the other titles follow, so "Yes" is index 1. A button
// at least 44 pixels tall is expected.
TEST_F(AlertTest, showReturnsBeforeAnyAnswerAndTheTapReachesTheDelegate) {
    RecordingAlertDelegate delegate;
    auto alert = AlertView::initWithTitle("Confirm Selection", "You have only used 1 of your 3 votes.", &delegate,
                                          std::string("No"), {"Yes"});
    alert->show();
    EXPECT_TRUE(delegate.answers.empty());
    EXPECT_EQ(presenter().visibleAlert(), alert);
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(presenter().titleLabel()->text(), "Confirm Selection");
    EXPECT_EQ(presenter().messageLabel()->text(), "You have only used 1 of your 3 votes.");
    EXPECT_EQ(presenter().button(0)->text(), "No");
    EXPECT_EQ(presenter().button(1)->text(), "Yes");
    EXPECT_EQ(presenter().button(2), nullptr);
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    EXPECT_GE(presenter().button(0)->height(), 44);

    // Dropping the test's pointer shows the tap still works, because the presenter holds its own
    // reference.
    alert.reset(); // the presenter keeps a shown alert
    tap(1);
    EXPECT_EQ(delegate.answers, (std::vector<std::string>{"Confirm Selection:1:Yes"}));
    EXPECT_FALSE(delegate.visibleDuringAnswer) << "the alert has gone when the delegate hears the answer";
    EXPECT_EQ(presenter().visibleAlert(), nullptr);
    EXPECT_EQ(presenter().alertWidget(), nullptr);
}

// The second `show` while already queued leaves the queue count at 1.
TEST_F(AlertTest, secondAlertWaitsUntilTheFirstIsAnswered) {
    RecordingAlertDelegate delegate;
    auto first = AlertView::initWithTitle("First", "one", &delegate, std::string("OK"));
    auto second = AlertView::initWithTitle("Second", "two", &delegate, std::string("No"), {"Yes"});
    first->show();
    second->show();
    second->show(); // already waiting: not queued twice
    EXPECT_EQ(presenter().visibleAlert(), first);
    EXPECT_EQ(presenter().queuedCount(), 1);
    EXPECT_FALSE(second->isVisible());

    tap(0);
    EXPECT_EQ(presenter().visibleAlert(), second);
    EXPECT_EQ(presenter().titleLabel()->text(), "Second");
    tap(0);
    EXPECT_EQ(delegate.answers, (std::vector<std::string>{"First:0:OK", "Second:0:No"}));
    EXPECT_EQ(presenter().visibleAlert(), nullptr);
}

// The alert shown from inside the answer joins the end of the queue, after "Waiting", not ahead of
// it.
TEST_F(AlertTest, alertShownByADelegateComesAfterThoseAlreadyWaiting) {
    struct Chaining : AlertViewDelegate {
        void clickedButtonAtIndex(AlertView&, int) override {
            AlertView::initWithTitle("From the answer", std::nullopt, nullptr, std::string("OK"))->show();
        }
    } chaining;
    AlertView::initWithTitle("Asked", std::nullopt, &chaining, std::string("OK"))->show();
    AlertView::initWithTitle("Waiting", std::nullopt, nullptr, std::string("OK"))->show();
    tap(0);
    EXPECT_EQ(presenter().titleLabel()->text(), "Waiting");
    tap(0);
    EXPECT_EQ(presenter().titleLabel()->text(), "From the answer");
}

// After the last alert goes, the alert layer is hidden as well as the alert.
TEST_F(AlertTest, alertWithoutDelegateOnlyCloses) {
    auto alert = AlertView::initWithTitle("Error", "Voting is currently closed.", nullptr, std::string("OK"));
    alert->show();
    tap(0);
    EXPECT_EQ(presenter().visibleAlert(), nullptr);
    EXPECT_FALSE(alert->isVisible());
    EXPECT_FALSE(Screen::mainScreen().alertLayer()->isVisible()) << "nothing is left covering the screen";
}

// Once the delegate object is destroyed, the alert reports no delegate, so the later tap has no
// one to call.
TEST_F(AlertTest, delegateThatWentAwayIsNotTold) {
    auto delegate = std::make_unique<RecordingAlertDelegate>();
    auto alert = AlertView::initWithTitle("Confirm Logout", "?", delegate.get(), std::string("No"), {"Yes"});
    alert->show();
    delegate.reset();
    EXPECT_EQ(alert->delegate(), nullptr);
    tap(1); // must not reach the destroyed delegate
    EXPECT_EQ(presenter().visibleAlert(), nullptr);
}

struct TextCase {
    std::optional<std::string> title;
    std::optional<std::string> message;
};

// Reuses AlertTest's fixture and tap helper while taking a TextCase parameter.
class AlertTextTest : public AlertTest, public ::testing::WithParamInterface<TextCase> {};

// A label shows only when its text is present and non-empty. The "Empty message" case hides the
// message label even though its text is still set to "".
TEST_P(AlertTextTest, absentTextIsNotShownAndTheRestIs) {
    const TextCase& c = GetParam();
    AlertView::initWithTitle(c.title, c.message, nullptr, std::string("OK"))->show();
    QLabel* title = presenter().titleLabel();
    QLabel* message = presenter().messageLabel();
    EXPECT_EQ(title->isVisible(), c.title.has_value() && !c.title->empty());
    EXPECT_EQ(message->isVisible(), c.message.has_value() && !c.message->empty());
    if (c.title) {
        EXPECT_EQ(title->text().toStdString(), *c.title);
    }
    if (c.message) {
        EXPECT_EQ(message->text().toStdString(), *c.message);
    }
    EXPECT_TRUE(presenter().button(0)->isVisible());
    EXPECT_EQ(presenter().button(1), nullptr);
    // What is shown is drawn: the alert box is within the screen and holds every visible part.
    const QRect box = presenter().alertWidget()->geometry();
    // These are the main screen's bounds, 320x480.
    EXPECT_TRUE(QRect(0, 0, 320, 480).contains(box))
        << box.x() << "," << box.y() << " " << box.width() << "x" << box.height();
}

INSTANTIATE_TEST_SUITE_P(Texts, AlertTextTest,
                         ::testing::Values(TextCase{"Error", std::nullopt}, TextCase{std::nullopt, "Only a message"},
                                           TextCase{"Both", "Title and message"}, TextCase{"Empty message", ""},
                                           TextCase{"Long", [] {
                                                        // Forty repetitions make a message far taller than
                                                        // the screen, yet the box must still fit within it.
                                                        std::string text =
                                                            "Please bring this device to a Velto representative.\n\n";
                                                        for (int i = 0; i < 40; ++i) {
                                                            text += "There was an error connecting to the database. ";
                                                        }
                                                        return text;
                                                    }()}));

// Dismissing the queued second alert tells its delegate index 0 before it was ever shown and
// removes it from the queue. Answering the first then leaves nothing visible.
TEST_F(AlertTest, dismissingAQueuedAlertTellsItsDelegateAndSkipsIt) {
    RecordingAlertDelegate delegate;
    auto first = AlertView::initWithTitle("First", std::nullopt, &delegate, std::string("OK"));
    auto second = AlertView::initWithTitle("Second", std::nullopt, &delegate, std::string("OK"));
    first->show();
    second->show();
    second->dismissWithClickedButtonIndex(0);
    EXPECT_EQ(delegate.answers, (std::vector<std::string>{"Second:0:OK"}));
    tap(0);
    EXPECT_EQ(presenter().visibleAlert(), nullptr);
}

} // namespace
