// Input that was meant for something no longer there reaches nothing: the key after "Remove" does not cast,
// a second tap on an alert's button or on a screen that a timer has just replaced does not press what lies
// under it now, and nothing behind an open alert takes input.
#include "CandidateScreensFixture.h"

#include <QTest>
#include <QWindow>

using namespace screens_test;

namespace {

class StrayInputTest : public CandidateScreensTest {
protected:
    QWindow* osWindow() { return Screen::mainScreen().hostWidget()->windowHandle(); }
    void press(Qt::Key key) { QTest::keyClick(osWindow(), key); }
    static QWidget* focused() { return QApplication::focusWidget(); }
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

} // namespace
