// Input that was meant for something no longer there reaches nothing: the key after "Remove" does not cast,
// a second tap on an alert's button or on a screen that a timer has just replaced does not press what lies
// under it now, and nothing behind an open alert takes input.
#include "CandidateScreensFixture.h"

#include "IdleBallotWatch.h"
#include "InputShield.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QTest>
#include <QWindow>

using namespace screens_test;

namespace {

class StrayInputTest : public CandidateScreensTest {
protected:
    QWindow* osWindow() { return Screen::mainScreen().hostWidget()->windowHandle(); }
    void press(Qt::Key key) { QTest::keyClick(osWindow(), key); }
    static QWidget* focused() { return QApplication::focusWidget(); }
    // Where a control is, in the window; and a real tap there, reaching whatever lies there when it arrives.
    static QPoint placeOf(QWidget* control) { return control->mapTo(host(), control->rect().center()); }
    void tapAt(QPoint at) { QTest::mouseClick(osWindow(), Qt::LeftButton, {}, at); }
    static QWidget* host() { return Screen::mainScreen().hostWidget(); }
    // The key of the login screen's pad at that place of the window (null when none is): what a tap there
    // would press once nothing covers it.
    QAbstractButton* loginKeyAt(QPoint at) {
        auto* key = qobject_cast<QAbstractButton*>(host()->childAt(at));
        return key != nullptr && login->view()->isAncestorOf(key) && key->objectName().startsWith("key") ? key
                                                                                                         : nullptr;
    }
    void typeOnLogin(const std::string& digits) {
        for (char digit : digits) {
            tap(login->outlet<QPushButton>((std::string("key") + digit).c_str()));
        }
    }
    // A tap at `at` the moment after the screen changed presses no key of the login screen lying there; the
    // voter's own tap, once they have seen the new screen, does.
    void expectOnlyTheDeliberateTapPresses(QPoint at) {
        const std::string before = login->pin();
        tapAt(at);
        ASSERT_NE(loginKeyAt(at), nullptr) << "no key of the login pad lies there";
        EXPECT_EQ(login->pin(), before) << "the stray tap pressed a key";
        platform.runLoop().advance(InputShield::strayInputSeconds);
        tapAt(at);
        EXPECT_NE(login->pin(), before) << "the voter's own tap pressed nothing";
    }
    bool tabTo(QWidget* target) {
        for (int i = 0; i < 40 && focused() != target; ++i) {
            press(Qt::Key_Tab);
        }
        return focused() == target;
    }
};

// A keyboard voter removes a candidate from a full ballot with Space on "Remove"; more Space and Enter do not
// cast the ballot they have not confirmed: the keys stay on the ballot.
TEST_F(StrayInputTest, theKeysAfterRemoveGoToTheBallotAndCastNothing) {
    setAllowance(3);
    auto selection = logInAndShowCandidates();
    tick(*selection, 3);
    auto confirmation = selection->candidateConfirmationViewController();
    ASSERT_EQ(top(), confirmation);
    ASSERT_TRUE(tabTo(confirmation->tableView()));
    press(Qt::Key_Down);
    press(Qt::Key_Space); // the first row chosen for removal
    ASSERT_TRUE(confirmation->deleteButton()->isEnabled());
    ASSERT_TRUE(tabTo(confirmation->deleteButton()));
    press(Qt::Key_Space);
    EXPECT_EQ(confirmation->selectedCandidates()->rowCount(), 2);
    EXPECT_NE(focused(), confirmation->castButton());
    EXPECT_EQ(focused(), confirmation->tableView());
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Space}) {
        press(key);
    }
    EXPECT_EQ(top(), confirmation);
    EXPECT_EQ(ballotState(), "uncast");
    EXPECT_EQ(visibleAlert(), nullptr);
}

// A double tap on an alert's OK: the first answers it, the second would land on the login key under it, typing
// a digit nobody meant. It is dropped; a tap a moment later is the voter's own and types.
TEST_F(StrayInputTest, aDoubleTapOnAnAlertsButtonReachesNoKeyUnderIt) {
    db.superQuery("UPDATE vote.voting_session SET voting_open = false WHERE is_current");
    typeOnLogin("1001");
    tap(login->outlet<QPushButton>("keySubmit"));
    ASSERT_NE(visibleAlert(), nullptr);
    EXPECT_EQ(visibleAlert()->message(), "Voting is currently closed.");
    const QPoint ok = placeOf(AlertPresenter::shared().button(0));
    tap(login->outlet<QPushButton>("keyBackspace"));
    tap(login->outlet<QPushButton>("keyBackspace")); // nothing under the alert takes a press
    EXPECT_EQ(login->pin(), "1001");

    tapAt(ok);
    EXPECT_EQ(visibleAlert(), nullptr);
    expectOnlyTheDeliberateTapPresses(ok);
}

// The idle reset takes the ballot away as the voter reaches for "Continue Voting": the tap lands on the login
// screen that replaced it, where a key lies, and presses nothing.
TEST_F(StrayInputTest, aTapOnContinueVotingJustAfterTheResetReachesNoKey) {
    auto selection = logInAndShowCandidates();
    IdleBallotWatch timings(nullptr, nullptr);
    platform.runLoop().advance(timings.warningSeconds());
    ASSERT_NE(visibleAlert(), nullptr);
    const QPoint continueVoting = placeOf(AlertPresenter::shared().button(0));
    platform.runLoop().advance(timings.resetSeconds());
    ASSERT_EQ(top(), login);
    ASSERT_EQ(visibleAlert(), nullptr);

    expectOnlyTheDeliberateTapPresses(continueVoting);
}

// The client ends five seconds after the vote and the device starts the next one at once: a tap meant for "Back
// to Login" that arrives as the next window appears lands on its login screen and presses nothing.
TEST_F(StrayInputTest, aTapOnBackToLoginJustAfterTheEndReachesNoKeyOfTheNextClient) {
    auto selection = logInAndShowCandidates();
    tick(*selection, 5);
    auto confirmation = selection->candidateConfirmationViewController();
    ASSERT_EQ(top(), confirmation);
    tap(confirmation->castButton());
    auto complete = confirmation->candidateSubmissionViewController();
    ASSERT_EQ(top(), complete);
    const QPoint backToLogin = placeOf(complete->backToLoginButton());
    platform.runLoop().advance(CandidateSubmissionViewController::exitDelaySeconds);
    ASSERT_EQ(platform.exitStatuses(), std::vector<int>{0});

    // The process has ended: its window goes, and the next client's comes up with its login screen.
    window.reset();
    host()->hide();
    auto next = VeltoViewController::initWithSession<VotingLoginController>(session);
    auto nextNavigation = std::make_shared<NavigationController>(next);
    Window nextWindow(Screen::mainScreen().bounds());
    nextWindow.setRootViewController(nextNavigation);
    nextWindow.makeKeyAndVisible();
    login = next;
    expectOnlyTheDeliberateTapPresses(backToLogin);
}

// "Logout" pressed through the accessibility interface while the partial-ballot question is up: nothing behind
// the alert takes the press, so no second question is queued behind it, and "No" leaves the voter where they were.
TEST_F(StrayInputTest, aPressBehindAnOpenAlertGoesNowhere) {
    auto selection = logInAndShowCandidates();
    tick(*selection, 1);
    tapNext();
    ASSERT_NE(visibleAlert(), nullptr);
    EXPECT_EQ(visibleAlert()->title(), "Confirm Selection");
    QAccessibleInterface* logout = QAccessible::queryAccessibleInterface(bar().leftButton());
    ASSERT_NE(logout, nullptr);
    ASSERT_NE(logout->actionInterface(), nullptr);
    logout->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // The press is an animated click: the button is held down for a moment, then clicked.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !bar().leftButton()->isDown(); }, 5000));
    EXPECT_EQ(AlertPresenter::shared().queuedCount(), 0);
    answerAlert("No");
    EXPECT_EQ(visibleAlert(), nullptr) << "a second question came after No";
    EXPECT_EQ(top(), selection);
    EXPECT_EQ(ballotState(), "uncast");
    // With the alert gone the bar's buttons take presses again.
    EXPECT_TRUE(bar().leftButton()->isEnabled());
}

} // namespace
