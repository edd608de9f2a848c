#include "CandidateScreensFixture.h"

#include "Button.h"
#include "LayoutConstraint.h"
#include "View.h"

#include <QTest>
#include <QWindow>
#include <libpq-fe.h>

#include <set>

using namespace screens_test;

namespace {

class CandidateConfirmationViewControllerTest : public CandidateScreensTest {
protected:
    // Logs in, ticks `count` candidates and moves on: by the filling tap, or by "Next" and "Yes".
    std::shared_ptr<CandidateConfirmationViewController> confirm(int count) {
        selection = logInAndShowCandidates();
        ticked = tick(*selection, count);
        if (top() == selection) {
            tapNext();
            answerAlert("Yes");
        }
        auto confirmation = selection->candidateConfirmationViewController();
        EXPECT_EQ(top(), confirmation);
        return confirmation;
    }
    std::vector<std::string> ballotNames(CandidateConfirmationViewController& screen) {
        std::vector<std::string> names;
        for (IndexPath path : rowsOf(screen.tableView())) {
            names.push_back(textOf(screen.tableView(), path));
        }
        return names;
    }
    std::vector<std::int32_t> ballotIDs(CandidateConfirmationViewController& screen) {
        std::vector<std::int32_t> ids;
        for (const auto& [key, rows] : screen.selectedCandidates()->list()) {
            for (const auto& row : rows) {
                ids.push_back(row->ID());
            }
        }
        return ids;
    }
    static bool indicatorShown(CandidateConfirmationViewController& screen) {
        const bool shown = !screen.Button_Omitted()->isHidden();
        EXPECT_EQ(!screen.Label_Omitted()->isHidden(), shown);
        EXPECT_EQ(!screen.Label_Select()->isHidden(), shown);
        EXPECT_EQ(!screen.Dark_Line()->isHidden(), shown);
        EXPECT_EQ(screen.topViewHeightConstraint()->isActive(), shown);
        return shown;
    }
    // The table lies between the indicator's band and the buttons.
    static void expectTableBetweenBandAndButtons(CandidateConfirmationViewController& screen) {
        const QRect table = screen.tableView()->geometry();
        EXPECT_EQ(table.top(), screen.Button_Omitted()->height());
        EXPECT_EQ(table.width(), screen.view()->width());
        EXPECT_EQ(table.bottom() + 1, screen.view()->height() - screen.deleteButton()->height());
        EXPECT_LE(table.bottom() + 1, screen.deleteButton()->mapTo(screen.view(), QPoint(0, 0)).y());
    }

    std::shared_ptr<CandidateListViewController> selection;
    std::vector<std::string> ticked;
};

// --- A full ballot

TEST_F(CandidateConfirmationViewControllerTest, aFullBallotHidesTheIndicatorAndCastsAtOnce) {
    auto screen = confirm(5);
    EXPECT_EQ(bar().titleLabel()->text().toStdString(), "Confirm Ballot");
    EXPECT_FALSE(bar().showsBackButton());
    EXPECT_FALSE(bar().leftButton()->isVisible());
    EXPECT_FALSE(bar().isTranslucent());
    std::vector<std::string> expected = ticked;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ballotNames(*screen), expected);
    for (IndexPath path : rowsOf(screen->tableView())) {
        EXPECT_FALSE(isTicked(screen->tableView(), path));
        EXPECT_GE(screen->tableView()->rectForRowAtIndexPath(path).height(), 44);
    }
    EXPECT_FALSE(indicatorShown(*screen));
    expectTableBetweenBandAndButtons(*screen);
    for (QPushButton* button : {screen->deleteButton(), screen->castButton()}) {
        EXPECT_GE(button->height(), 44);
    }
    // Our cast button's colours read at 7:1.
    EXPECT_GE(contrast(Button::currentTitleColor(screen->castButton()), *View::backgroundColor(screen->castButton())),
              7.0);

    const auto ids = ballotIDs(*screen);
    std::map<std::int32_t, int> before;
    for (std::int32_t id : ids) {
        before[id] = votesFor(id);
    }
    LogCapture log;
    tap(screen->castButton());
    EXPECT_EQ(visibleAlert(), nullptr);
    EXPECT_TRUE(log.contains("Submission Success"));
    auto complete = screen->candidateSubmissionViewController();
    EXPECT_EQ(top(), complete);
    EXPECT_EQ(ballotState(), "cast");
    for (std::int32_t id : ids) {
        EXPECT_EQ(votesFor(id), before[id] + 1) << "candidate " << id;
    }
}

// --- A partial ballot: the question when casting

struct CastCase {
    const char* label;
    bool alreadyAnswered; // "Yes" given on the selection screen
    const char* answer;   // nullptr: no question expected
    bool casts;
};
class CastTest : public CandidateConfirmationViewControllerTest, public ::testing::WithParamInterface<CastCase> {};

TEST_P(CastTest, castingAPartialBallotAsksUnlessAlreadyAnswered) {
    const CastCase& c = GetParam();
    auto screen = confirm(3);
    screen->setMessageShown(c.alreadyAnswered);
    EXPECT_TRUE(indicatorShown(*screen));
    EXPECT_EQ(Label::text(screen->Label_Omitted()), "2 omitted vote(s)");

    tap(screen->castButton());
    if (c.answer != nullptr) {
        auto alert = visibleAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->title(), "Confirm Selection");
        EXPECT_EQ(alert->message(),
                  "You have only used 3 of your 5 votes. Do you want to continue with a partial ballot?");
        EXPECT_EQ(alert->buttonTitleAtIndex(0), "No");
        EXPECT_EQ(alert->buttonTitleAtIndex(1), "Yes");
        EXPECT_EQ(ballotState(), "uncast");
        answerAlert(c.answer);
    }
    EXPECT_EQ(visibleAlert(), nullptr);
    if (c.casts) {
        EXPECT_EQ(top(), screen->candidateSubmissionViewController());
        EXPECT_EQ(ballotState(), "cast");
    } else {
        // Back to the selection screen, the selection as it was.
        EXPECT_EQ(top(), selection);
        EXPECT_EQ(ballotState(), "uncast");
        EXPECT_EQ(selection->candidateList()->selectionCount(), 3);
        EXPECT_TRUE(bar().rightButton()->isEnabled());
    }
}

INSTANTIATE_TEST_SUITE_P(Cast, CastTest,
                         ::testing::Values(CastCase{"askedAnswerNo", false, "No", false},
                                           CastCase{"askedAnswerYes", false, "Yes", true},
                                           CastCase{"alreadyAnsweredYes", true, nullptr, true}),
                         [](const auto& info) { return std::string(info.param.label); });

// --- Taking candidates off the ballot

TEST_F(CandidateConfirmationViewControllerTest, deleteButtonIsGreyUntilARowIsTappedThenRedAndGreyAgainAfterRemoval) {
    auto screen = confirm(5);
    QPushButton* remove = screen->deleteButton();
    auto expectGrey = [&] {
        EXPECT_FALSE(remove->isEnabled());
        EXPECT_EQ(Button::currentTitleColor(remove), Color::lightGrayColor());
        EXPECT_EQ(View::backgroundColor(remove), Color::darkGrayColor());
    };
    expectGrey();
    tap(remove); // disabled: nothing happens
    EXPECT_EQ(screen->selectedCandidates()->rowCount(), 5);

    const IndexPath second{0, 1};
    const std::string removed = textOf(screen->tableView(), second);
    tapRow(screen->tableView(), second);
    EXPECT_TRUE(remove->isEnabled());
    EXPECT_EQ(Button::currentTitleColor(remove), Color::whiteColor());
    EXPECT_EQ(View::backgroundColor(remove), Color::redColor());

    LogCapture log;
    tap(remove);
    expectGrey();
    EXPECT_EQ(top(), screen);
    EXPECT_EQ(screen->selectedCandidates()->rowCount(), 4);
    const auto names = ballotNames(*screen);
    EXPECT_EQ(std::count(names.begin(), names.end(), removed), 0);

    // One vote is now omitted: the indicator shows, in grey, and the line goes to the log.
    EXPECT_TRUE(indicatorShown(*screen));
    EXPECT_EQ(Label::text(screen->Label_Omitted()), "1 omitted vote(s)");
    EXPECT_EQ(Label::textColor(screen->Label_Omitted()), Color::grayColor());
    EXPECT_TRUE(log.contains("1 omitted votes"));
    expectTableBetweenBandAndButtons(*screen);
    // The band's prompt (our colours) reads at 7:1 on its black band.
    EXPECT_GE(contrast(Label::textColor(screen->Label_Select()), *View::backgroundColor(screen->Button_Omitted())),
              7.0);
    EXPECT_GE(screen->Button_Omitted()->height(), 44);

    // The selection screen's list lost that candidate too; casting now asks the question.
    EXPECT_EQ(selection->candidateList()->selectionCount(), 4);
    tap(screen->castButton());
    ASSERT_NE(visibleAlert(), nullptr);
    EXPECT_EQ(visibleAlert()->title(), "Confirm Selection");
}

TEST_F(CandidateConfirmationViewControllerTest, removingTheLastCandidateReturnsToTheSelectionWithoutIt) {
    auto screen = confirm(1);
    ASSERT_EQ(ticked.size(), 1u);
    tapRow(screen->tableView(), {0, 0});
    tap(screen->deleteButton());

    ASSERT_EQ(top(), selection);
    for (IndexPath path : rowsOf(selection->tableView())) {
        EXPECT_FALSE(isTicked(selection->tableView(), path)) << textOf(selection->tableView(), path);
    }
    EXPECT_EQ(selection->candidateList()->selectionCount(), 0);
    EXPECT_FALSE(bar().rightButton()->isEnabled());
    const std::string header = Label::text(selection->voteInformation());
    EXPECT_EQ(header.substr(header.rfind('\n') + 1), "0 of 5 selected");
    EXPECT_EQ(ballotState(), "uncast");
}

TEST_F(CandidateConfirmationViewControllerTest, theOmittedVotesButtonGoesBackToSelectMore) {
    auto screen = confirm(2);
    tap(screen->Button_Omitted());
    ASSERT_EQ(top(), selection);
    // One more tick; moving on again hands over a fresh ballot of three.
    const auto rows = namedRowsOf(selection->tableView());
    tapRow(selection->tableView(), rows[2]);
    tapNext();
    answerAlert("Yes");
    ASSERT_EQ(top(), screen);
    EXPECT_EQ(screen->selectedCandidates()->rowCount(), 3);
    EXPECT_EQ(Label::text(screen->Label_Omitted()), "2 omitted vote(s)");
    EXPECT_FALSE(screen->deleteButton()->isEnabled());
}

// --- A refused ballot

struct RefusalCase {
    const char* label;
    const char* fault;  // superuser SQL run before casting
    std::string title;  // the alert's
    std::string shown;  // and its message
    const char* logged; // after "Voting Failed. "
    const char* ballotAfter;
};
class RefusalTest : public CandidateConfirmationViewControllerTest,
                    public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalTest, aRefusedBallotShowsErrorDeletesTheBallotAndReturnsToLogin) {
    const RefusalCase& c = GetParam();
    auto screen = confirm(5);
    db.superQuery(c.fault);
    LogCapture log;
    tap(screen->castButton());

    EXPECT_EQ(top(), login);
    auto alert = visibleAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), c.title);
    EXPECT_EQ(alert->message(), c.shown);
    EXPECT_EQ(alert->numberOfButtons(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "OK");
    EXPECT_TRUE(log.contains(std::string("Debug: Voting Failed. ") + c.logged));
    EXPECT_FALSE(log.contains("Submission Success"));
    EXPECT_EQ(ballotState(), c.ballotAfter);
    // The alert stays up over the login screen until "OK".
    answerAlert("OK");
    EXPECT_EQ(visibleAlert(), nullptr);
    EXPECT_EQ(top(), login);
}

INSTANTIATE_TEST_SUITE_P(
    Refusal, RefusalTest,
    ::testing::Values(
        // The server refuses in words: the ballot is deleted.
        RefusalCase{"votingClosed", "UPDATE vote.voting_session SET voting_open = false WHERE is_current", "Error",
                    "Voting is closed.", "Voting is closed.", "none"},
        // No answer from the server (here an SQL error; the session disconnects and its delegate alerts): the
        // voter is told the vote may or may not have been recorded, and the deletion is refused.
        RefusalCase{"sqlError", "REVOKE EXECUTE ON FUNCTION vote.submit_vote(numeric, text) FROM jov_device",
                    CandidateConfirmationViewController::unconfirmedVoteTitle,
                    CandidateConfirmationViewController::unconfirmedVoteMessage, "", "uncast"}),
    [](const auto& info) { return std::string(info.param.label); });

// Every shard of the round's counters stays taken (here by a superuser's transaction, as a close in progress
// holds them): nothing is recorded, and the minister stays on their ballot, still open, told to cast it again;
// once a shard is free the same tap casts it.
TEST_F(CandidateConfirmationViewControllerTest, aCastThatFindsEveryShardTakenKeepsTheBallotToCastAgain) {
    auto screen = confirm(5);
    std::unique_ptr<PGconn, decltype(&PQfinish)> holder(PQconnectdb(db.superConnInfo().c_str()), &PQfinish);
    std::string failure;
    ASSERT_TRUE(PgTestCluster::query(holder.get(), "BEGIN", failure)) << failure;
    ASSERT_TRUE(PgTestCluster::query(holder.get(), "SELECT shard FROM vote.round_books FOR NO KEY UPDATE", failure))
        << failure;
    tap(screen->castButton());
    EXPECT_EQ(top(), screen);
    auto alert = visibleAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), CandidateConfirmationViewController::busyTitle);
    EXPECT_EQ(alert->message(), "Many ballots are being cast at this moment. Please cast yours again.");
    EXPECT_EQ(ballotState(), "uncast");
    answerAlert("OK");

    ASSERT_TRUE(PgTestCluster::query(holder.get(), "ROLLBACK", failure)) << failure;
    tap(screen->castButton());
    EXPECT_NE(std::dynamic_pointer_cast<CandidateSubmissionViewController>(top()), nullptr);
    EXPECT_EQ(ballotState(), "cast");
}

// The server stops while the minister is on the confirmation screen: casting gets no answer at all, and the
// voter is told so, not that voting failed.
TEST_F(CandidateConfirmationViewControllerTest, aCastThatGetsNoAnswerSaysTheVoteMayOrMayNotHaveCounted) {
    auto screen = confirm(5);
    ServerStopped stopped;
    LogCapture log;
    tap(screen->castButton());
    EXPECT_EQ(top(), login);
    auto alert = visibleAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), CandidateConfirmationViewController::unconfirmedVoteTitle);
    EXPECT_EQ(alert->message(), CandidateConfirmationViewController::unconfirmedVoteMessage);
    EXPECT_FALSE(log.contains("Submission Success"));
}

// One tap, one action, with the slides on as in the application: a quick second tap on "Cast Ballot" does not
// land on "Back to Login", which sits at the same spot on the next screen, and a quick second tap on "Back to
// Login" does not type into the login screen that slides in under it. The taps are real input events given to
// the window at a point, so whatever is under that point when they arrive gets them.
TEST_F(CandidateConfirmationViewControllerTest, aQuickSecondTapIsNotDeliveredToTheNextScreen) {
    auto screen = confirm(5);
    View::setAnimationsEnabled(true);
    QWidget* topLevel = screen->view()->window();
    QWindow* osWindow = topLevel->windowHandle();
    ASSERT_NE(osWindow, nullptr);
    const auto tapTwiceAt = [&](QWidget* button) {
        const QPoint at = button->mapTo(topLevel, button->rect().center());
        QTest::mouseClick(osWindow, Qt::LeftButton, {}, at);
        QTest::mouseClick(osWindow, Qt::LeftButton, {}, at);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !navigation->isIgnoringInput(); }, 5000));
    };

    tapTwiceAt(screen->castButton());
    auto complete = std::dynamic_pointer_cast<CandidateSubmissionViewController>(top());
    ASSERT_NE(complete, nullptr) << "the second tap went back to the login";
    EXPECT_TRUE(complete->completionMessage()->isVisible());
    EXPECT_EQ(ballotState(), "cast");

    tapTwiceAt(complete->backToLoginButton());
    EXPECT_EQ(top(), login);
    EXPECT_EQ(login->pin(), "") << "the second tap typed into the next minister's number";
    View::setAnimationsEnabled(false);
}

} // namespace
