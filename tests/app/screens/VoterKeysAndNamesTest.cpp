// A minister who cannot use the touch screen: the whole visit with a keyboard or keypad only (digits, Backspace,
// Enter, Tab, Space, the arrows), with the focus shown; what a screen reader hears of every control, candidate
// and alert through Qt's accessibility interfaces; and every key, button and row a finger can hit.
#include "CandidateScreensFixture.h"

#include "Button.h"
#include "IdleBallotWatch.h"
#include "VoterReadability.h"

#include <gmock/gmock.h>

#include <QAccessible>
#include <QTest>
#include <QWindow>

#include <set>

using namespace screens_test;

namespace {

class VoterKeysTest : public CandidateScreensTest {
protected:
    QWindow* osWindow() { return Screen::mainScreen().hostWidget()->windowHandle(); }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(osWindow(), key, modifiers);
    }
    static QWidget* focused() { return QApplication::focusWidget(); }
    // Tab until `target` has the focus (at most once round every control); false when it never does.
    bool tabTo(QWidget* target) {
        for (int i = 0; i < 40 && focused() != target; ++i) {
            press(Qt::Key_Tab);
        }
        return focused() == target;
    }
    // The focus ring as drawn: shown, and around the whole of `control`.
    static bool ringAround(QWidget* control) {
        QWidget* host = Screen::mainScreen().hostWidget();
        auto* ring = host->findChild<QWidget*>(QStringLiteral("keyboardFocusRing"));
        if (ring == nullptr || !ring->isVisible()) {
            return false;
        }
        const QRect box(control->mapTo(host, QPoint(0, 0)), control->size());
        return ring->geometry().contains(box.intersected(host->rect()));
    }
    static QAccessibleInterface* accessible(QObject* object) { return QAccessible::queryAccessibleInterface(object); }
    static std::string nameOf(QObject* object) {
        QAccessibleInterface* face = accessible(object);
        return face != nullptr ? face->text(QAccessible::Name).toStdString() : std::string();
    }
    // Every control a voter can press on screen now (the screen's, the bar's and the alert's), by what a
    // screen reader calls it; a control without a name counts under "".
    static std::vector<std::string> controlNames() {
        std::vector<std::string> names;
        for (QAbstractButton* button : Screen::mainScreen().hostWidget()->findChildren<QAbstractButton*>()) {
            if (button->isVisible()) {
                names.push_back(nameOf(button));
            }
        }
        return names;
    }
};

// Digits, Backspace and Enter from the main keys and from a keypad, as the screen's keys do.
TEST_F(VoterKeysTest, theLoginTakesDigitsBackspaceAndEnterFromKeyboardOrKeypad) {
    ASSERT_EQ(top(), login);
    press(Qt::Key_9);
    press(Qt::Key_9, Qt::KeypadModifier);
    EXPECT_EQ(login->pin(), "99");
    press(Qt::Key_Backspace);
    EXPECT_EQ(login->pin(), "");
    for (Qt::Key digit : {Qt::Key_1, Qt::Key_0, Qt::Key_0, Qt::Key_1}) {
        press(digit, Qt::KeypadModifier);
    }
    EXPECT_EQ(Button::currentTitle(login->pinDisplay()), "1001");
    press(Qt::Key_A); // not a key of the pad
    EXPECT_EQ(login->pin(), "1001");
    press(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_NE(std::dynamic_pointer_cast<CandidateListViewController>(top()), nullptr);
    EXPECT_EQ(ballotState(), "uncast");
}

// The whole visit without a touch: the number, five candidates, the cast, and back to the login for the next.
TEST_F(VoterKeysTest, aMinisterVotesWithTheKeyboardAlone) {
    for (Qt::Key digit : {Qt::Key_1, Qt::Key_0, Qt::Key_0, Qt::Key_2}) {
        press(digit);
    }
    press(Qt::Key_Return);
    auto selection = std::dynamic_pointer_cast<CandidateListViewController>(top());
    ASSERT_NE(selection, nullptr);
    TableViewWidget* table = selection->tableView();

    // No ring yet on the table: the focus is on the screen. Tab reaches the candidates, and the ring shows.
    ASSERT_TRUE(tabTo(table));
    EXPECT_TRUE(ringAround(table));
    std::vector<std::string> chosen;
    press(Qt::Key_Down); // the first row
    for (int guard = 0; chosen.size() < 5 && guard < 60; ++guard) {
        const std::string name = textOf(table, *table->keyboardRow());
        if (!name.empty()) {
            press(Qt::Key_Space);
            chosen.push_back(name);
        }
        if (top() == selection) {
            press(Qt::Key_Down);
        }
    }
    ASSERT_EQ(chosen.size(), 5u);
    // The fifth fills the allowance and moves on by itself.
    auto confirmation = selection->candidateConfirmationViewController();
    ASSERT_EQ(top(), confirmation);
    EXPECT_EQ(confirmation->selectedCandidates()->rowCount(), 5);

    ASSERT_TRUE(tabTo(confirmation->castButton()));
    EXPECT_TRUE(ringAround(confirmation->castButton()));
    press(Qt::Key_Return);
    auto complete = std::dynamic_pointer_cast<CandidateSubmissionViewController>(top());
    ASSERT_NE(complete, nullptr);
    EXPECT_EQ(ballotState(), "cast");

    ASSERT_TRUE(tabTo(complete->backToLoginButton()));
    press(Qt::Key_Space);
    ASSERT_EQ(top(), login);
    EXPECT_TRUE(platform.exitStatuses().empty());
    // The keys type into the next minister's number at once.
    press(Qt::Key_7);
    EXPECT_EQ(login->pin(), "7");
}

// An alert takes the keys: its buttons are reached by Tab, Enter answers it, and nothing under it moves.
TEST_F(VoterKeysTest, anAlertTakesTheKeysUntilAnswered) {
    auto selection = logInAndShowCandidates();
    tick(*selection, 1);
    ASSERT_TRUE(tabTo(bar().leftButton()));
    press(Qt::Key_Return); // "Logout" with a selection asks first
    ASSERT_NE(visibleAlert(), nullptr);
    EXPECT_EQ(visibleAlert()->title(), "Confirm Logout");
    EXPECT_EQ(focused(), AlertPresenter::shared().button(0)); // "No", the safe answer, first
    EXPECT_TRUE(ringAround(AlertPresenter::shared().button(0)));
    press(Qt::Key_Tab);
    EXPECT_EQ(focused(), AlertPresenter::shared().button(1));
    press(Qt::Key_Tab);
    EXPECT_EQ(focused(), AlertPresenter::shared().button(0)) << "Tab stays within the alert";
    press(Qt::Key_Return);
    EXPECT_EQ(visibleAlert(), nullptr);
    EXPECT_EQ(top(), selection);
    EXPECT_EQ(selection->candidateList()->selectionCount(), 1);
    EXPECT_EQ(focused(), bar().leftButton()) << "the keys go back where they were";
}

// A tap hides the ring; the next key brings it back.
TEST_F(VoterKeysTest, theRingShowsForKeysOnly) {
    auto selection = logInAndShowCandidates();
    ASSERT_TRUE(tabTo(selection->tableView()));
    EXPECT_TRUE(ringAround(selection->tableView()));
    tapRow(selection->tableView(), namedRowsOf(selection->tableView()).at(0));
    EXPECT_FALSE(ringAround(selection->tableView()));
    press(Qt::Key_Down);
    EXPECT_TRUE(ringAround(selection->tableView()));
}

// --- What a screen reader hears

TEST_F(VoterKeysTest, everyControlCandidateAndAlertButtonHasAnAccessibleName) {
    // The login: its keys and the number typed so far, read digit by digit.
    for (const char* key : {"key0", "key5", "key9"}) {
        EXPECT_EQ(nameOf(login->outlet<QPushButton>(key)), std::string(1, key[3]));
    }
    EXPECT_EQ(nameOf(login->outlet<QPushButton>("keyBackspace")), "Clear");
    EXPECT_EQ(nameOf(login->outlet<QPushButton>("keySubmit")), "Submit");
    login->outlet<QPushButton>("key4")->click();
    login->outlet<QPushButton>("key2")->click();
    EXPECT_EQ(nameOf(login->pinDisplay()), "File number, 2 digits typed: 4 2");
    EXPECT_EQ(accessible(login->pinDisplay())->role(), QAccessible::StaticText) << "the number is read, not pressed";
    for (const std::string& name : controlNames()) {
        EXPECT_FALSE(name.empty()) << "a control on the login screen has no name";
    }

    // The candidates: a list of every row, each named, with its check state; the count in the header.
    auto selection = logInAndShowCandidates();
    TableViewWidget* table = selection->tableView();
    QAccessibleInterface* list = accessible(table);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::List);
    const auto rows = rowsOf(table);
    EXPECT_EQ(nameOf(table), std::to_string(rows.size()) + " candidates, 0 of 5 chosen");
    ASSERT_EQ(list->childCount(), static_cast<int>(rows.size()));
    const auto named = namedRowsOf(table);
    const IndexPath first = named.at(0);
    const int firstIndex = static_cast<int>(std::find(rows.begin(), rows.end(), first) - rows.begin());
    QAccessibleInterface* row = list->child(firstIndex);
    ASSERT_NE(row, nullptr);
    // A check box, so that "not checked" is heard too, ticked by its Toggle action as by a tap.
    EXPECT_EQ(row->role(), QAccessible::CheckBox);
    EXPECT_EQ(row->text(QAccessible::Name).toStdString(), textOf(table, first));
    EXPECT_EQ(row->text(QAccessible::Value), "not selected");
    EXPECT_TRUE(row->state().checkable);
    EXPECT_FALSE(row->state().checked);
    EXPECT_EQ(list->indexOfChild(row), firstIndex);
    ASSERT_NE(row->actionInterface(), nullptr);
    EXPECT_EQ(row->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::toggleAction()});

    row->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(row->text(QAccessible::Value), "selected");
    EXPECT_TRUE(row->state().checked);
    EXPECT_EQ(nameOf(selection->voteInformation()), "1 of 5 selected");
    EXPECT_EQ(accessible(selection->voteInformation())->role(), QAccessible::Notification);
    EXPECT_EQ(nameOf(table), std::to_string(rows.size()) + " candidates, 1 of 5 chosen");
    row->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_FALSE(row->state().checked) << "toggled back";
    EXPECT_EQ(nameOf(table), std::to_string(rows.size()) + " candidates, 0 of 5 chosen");
    tapRow(table, first);
    EXPECT_TRUE(row->state().checked);
    const std::vector<std::string> barNames = {nameOf(bar().leftButton()), nameOf(bar().rightButton())};
    EXPECT_EQ(barNames, (std::vector<std::string>{"Logout", "Next"}));

    // The alert's buttons: the idle warning's.
    platform.runLoop().advance(IdleBallotWatch(nullptr, nullptr).warningSeconds());
    ASSERT_NE(visibleAlert(), nullptr);
    // The alert is an alert named by its title and described by its message.
    QAccessibleInterface* box = accessible(AlertPresenter::shared().alertWidget());
    EXPECT_EQ(box->role(), QAccessible::AlertMessage);
    EXPECT_EQ(box->text(QAccessible::Name).toStdString(), IdleBallotWatch::warningTitle);
    EXPECT_EQ(box->text(QAccessible::Description).toStdString(), visibleAlert()->message().value_or(""));
    EXPECT_EQ(nameOf(AlertPresenter::shared().button(0)), IdleBallotWatch::continueButtonTitle);
    EXPECT_EQ(nameOf(AlertPresenter::shared().titleLabel()), IdleBallotWatch::warningTitle);
    for (const std::string& name : controlNames()) {
        EXPECT_FALSE(name.empty()) << "a control on the candidate screen or its alert has no name";
    }
    answerAlert(IdleBallotWatch::continueButtonTitle);

    // The ballot: its rows are named and tick nothing (every one of them is on the ballot).
    for (std::size_t i = 1; i <= 4; ++i) {
        tapRow(table, named.at(i));
    }
    auto confirmation = selection->candidateConfirmationViewController();
    ASSERT_EQ(top(), confirmation);
    QAccessibleInterface* ballot = accessible(confirmation->tableView());
    ASSERT_EQ(ballot->childCount(), 5);
    EXPECT_TRUE(list->child(firstIndex)->state().invisible) << "the candidate rows under the ballot are not showing";
    EXPECT_EQ(nameOf(confirmation->tableView()), "Ballot, 5 candidates");
    for (int i = 0; i < 5; ++i) {
        EXPECT_FALSE(ballot->child(i)->text(QAccessible::Name).isEmpty());
        EXPECT_EQ(ballot->child(i)->role(), QAccessible::ListItem);
        EXPECT_FALSE(ballot->child(i)->state().checkable);
        EXPECT_EQ(ballot->child(i)->actionInterface()->actionNames(),
                  QStringList{QAccessibleActionInterface::pressAction()});
    }
    // Press selects the row as a tap does, which the Remove button then takes off.
    ballot->child(2)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(ballot->child(2)->state().selected);
    confirmation->deleteButton()->click();
    EXPECT_EQ(nameOf(confirmation->tableView()), "Ballot, 4 candidates, 1 omitted vote");
    for (const std::string& name : controlNames()) {
        EXPECT_FALSE(name.empty()) << "a control on the confirmation screen has no name";
    }
}

// --- What a finger can hit

// Every key, button and row on every voting screen, and every alert button: at least 44 points each way, and
// no two of them touching (the index strip is a scroll aid beside the rows, not a target of its own).
TEST_F(VoterKeysTest, everyKeyButtonAndRowIsAtLeast44PointsWithSpaceBetween) {
    const auto measure = [&](const char* where) {
        SCOPED_TRACE(where);
        QWidget* host = Screen::mainScreen().hostWidget();
        std::vector<std::pair<QRect, std::string>> targets;
        for (QAbstractButton* button : host->findChildren<QAbstractButton*>()) {
            if (!button->isVisible()) {
                continue;
            }
            const QRect box(button->mapTo(host, QPoint(0, 0)), button->size());
            EXPECT_GE(box.height(), voter::minimumTouchHeight) << button->objectName().toStdString();
            EXPECT_GE(box.width(), voter::minimumTouchHeight) << button->objectName().toStdString();
            targets.emplace_back(box, button->objectName().toStdString());
        }
        for (std::size_t i = 0; i < targets.size(); ++i) {
            for (std::size_t j = i + 1; j < targets.size(); ++j) {
                EXPECT_FALSE(targets[i].first.adjusted(0, 0, 1, 1).intersects(targets[j].first))
                    << targets[i].second << " touches " << targets[j].second;
            }
        }
        if (auto* table = host->findChild<TableViewWidget*>(); table != nullptr && table->isVisible()) {
            for (IndexPath path : rowsOf(table)) {
                EXPECT_GE(table->rectForRowAtIndexPath(path).height(), TableViewWidget::minimumRowHeight);
            }
        }
    };
    measure("login");
    auto selection = logInAndShowCandidates();
    measure("candidates");
    tick(*selection, 3);
    tapLogout();
    measure("logout question");
    answerAlert("No");
    tapNext();
    measure("partial ballot question");
    answerAlert("Yes");
    measure("confirmation");
    tap(selection->candidateConfirmationViewController()->castButton());
    measure("vote complete");
}

} // namespace
