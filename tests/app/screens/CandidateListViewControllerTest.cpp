/*
 * Tests the candidate selection screen through the shared CandidateScreensTest fixture: a minister
 * logs in against the test database, then the tests drive row taps, "Next", "Logout" and alert
 * answers. After each step they check the navigation stack's top, the ticks, the three-line header
 * and the server's ballot state. The parameterised suites change the database (superuser SQL,
 * setAllowance, setRound) or the voting data handed to the screen before it is shown, so the
 * screen is built from the changed values. Unticking, refused taps and a failed candidates query
 * must leave the screen in place; only filling the allowance, or "Yes" to the partial-ballot
 * question, moves on to the confirmation screen.
 */
#include "CandidateScreensFixture.h"

#include "Color.h"

#include <QImage>

#include <fmt/format.h>

using namespace screens_test;

namespace {

// Adds nothing of its own; db, session, navigation, login and the tap and alert helpers all come
// from CandidateScreensTest.
class CandidateListViewControllerTest : public CandidateScreensTest {};

// --- What the minister sees on arrival

TEST_F(CandidateListViewControllerTest, showsTheCandidatesUnderAThreeLineHeaderWithNextDisabled) {
    // File number 1001 is the demo minister whose name, committee and round make up the header
    // checked below.
    auto screen = logInAndShowCandidates("1001");
    ASSERT_EQ(top(), screen);
    EXPECT_EQ(bar().titleLabel()->text().toStdString(), "Candidates");
    // "Logout" in place of the back button, "Next" on the right, disabled while nothing is ticked.
    ASSERT_NE(screen->navigationItem().leftBarButtonItem(), nullptr);
    EXPECT_EQ(screen->navigationItem().leftBarButtonItem()->title(), "Logout");
    EXPECT_EQ(bar().leftButton()->text().toStdString(), "Logout");
    EXPECT_TRUE(bar().leftButton()->isVisible());
    EXPECT_FALSE(bar().showsBackButton());
    ASSERT_NE(screen->navigationItem().rightBarButtonItem(), nullptr);
    EXPECT_EQ(screen->navigationItem().rightBarButtonItem()->title(), "Next");
    EXPECT_EQ(bar().rightButton()->text().toStdString(), "Next");
    EXPECT_FALSE(bar().rightButton()->isEnabled());

    // Three lines joined by '\n': the minister's name, the committee with its round, and the count
    // over the allowance, 5 in the demo data.
    EXPECT_EQ(Label::text(screen->voteInformation()), "Aisha Bello\nExecutive Committee (Round 1)\n0 of 5 selected");

    // Every candidate of the server, under the A-Z index strip, in rows a finger can hit.
    TableViewWidget* table = screen->tableView();
    const auto rows = rowsOf(table);
    EXPECT_EQ(rows.size(), 40u);
    EXPECT_EQ(table->sectionIndexTitles().size(), 26u);
    for (IndexPath path : rows) {
        EXPECT_FALSE(isTicked(table, path));
        const QRect rect = table->rectForRowAtIndexPath(path);
        // A null rectangle is skipped, so only rows that have a geometry are held to the 44-pixel
        // minimum.
        if (!rect.isNull()) {
            EXPECT_GE(rect.height(), 44);
        }
    }
    // The list opens scrolled to its very top, and the screen turns only to portrait.
    EXPECT_EQ(table->contentOffsetY(), 0);
    EXPECT_TRUE(screen->shouldAutorotateToInterfaceOrientation(InterfaceOrientation::Portrait));
    EXPECT_FALSE(screen->shouldAutorotateToInterfaceOrientation(InterfaceOrientation::LandscapeLeft));
}

// The header's three lines are never clipped (long ones shrink and wrap rather than being cut off), and they
// read at 7:1 over the background picture.
struct HeaderCase {
    const char* label;
    const char* firstName;
    const char* lastName;
    const char* committee;
    int round;
    int allowance;
    const char* expected;
    // The longNames case uses 0, since a wrapped line is allowed there as long as no text is cut.
    int shownLines; // 0: any number, as long as nothing is cut off
};
class HeaderTest : public CandidateListViewControllerTest, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(HeaderTest, headerLinesFitAndContrast) {
    const HeaderCase& c = GetParam();
    // Runs before logging in, so the header reads these names; the committee UPDATE has no WHERE
    // and renames every committee row.
    db.superQuery(fmt::format("UPDATE public.fmindividual SET firstname = '{}', lastname = '{}' "
                              "WHERE ministerfilenumber = 1001",
                              c.firstName, c.lastName));
    db.superQuery(fmt::format("UPDATE vote.committee SET name = '{}'", c.committee));
    setAllowance(c.allowance);
    setRound(c.round);
    auto screen = logInAndShowCandidates("1001");
    // Three ticks stay below every case's allowance (5, 4, 10), so the screen stays on top and the
    // last line reads "3 of N selected".
    tick(*screen, 3);

    QLabel* header = screen->voteInformation();
    EXPECT_EQ(Label::text(header), c.expected);
    EXPECT_TRUE(labelTextFits(header, c.shownLines))
        << "clipped: " << Label::text(header) << " at " << Label::displayedFontSize(header) << " in "
        << header->contentsRect().width() << "x" << header->contentsRect().height();

    // What lies behind the text: the header painted without it.
    header->setVisible(false);
    // The header is hidden while the grab is taken, so the image holds only the background picture
    // under the header's rectangle, shifted by its parent's position.
    const QImage behind = screen->view()->grab(header->geometry().translated(header->parentWidget()->pos())).toImage();
    header->setVisible(true);
    // Checks the text colour against the image and requires the lowest contrast found to reach
    // 7:1.
    EXPECT_GE(worstContrastAgainst(toQColor(Label::textColor(header)), behind), 7.0);
}

INSTANTIATE_TEST_SUITE_P(
    Header, HeaderTest,
    ::testing::Values(HeaderCase{"demo", "Aisha", "Bello", "Executive Committee", 1, 5,
                                 "Aisha Bello\nExecutive Committee (Round 1)\n3 of 5 selected", 3},
                      HeaderCase{"round2", "Aisha", "Bello", "Executive Committee", 2, 4,
                                 "Aisha Bello\nExecutive Committee (Round 2)\n3 of 4 selected", 3},
                      HeaderCase{"longNames", "Maximiliana Josephine", "Oppenheimer-Wolfenstein",
                                 "Standing Committee on International Development and Cooperation", 12, 10,
                                 "Maximiliana Josephine Oppenheimer-Wolfenstein\n"
                                 "Standing Committee on International Development and Cooperation (Round 12)\n"
                                 "3 of 10 selected",
                                 0}),
    [](const auto& info) { return std::string(info.param.label); });

// --- Selecting

TEST_F(CandidateListViewControllerTest, tapsTickAndUntickWithinTheAllowanceAndOnlyTheFillingTapMovesOn) {
    auto screen = logInAndShowCandidates();
    TableViewWidget* table = screen->tableView();
    const auto rows = namedRowsOf(table);

    // Four taps against an allowance of 5 never fill it, so the screen must stay and "Next"
    // becomes enabled.
    for (int i = 0; i < 4; ++i) {
        tapRow(table, rows[static_cast<std::size_t>(i)]);
    }
    EXPECT_EQ(top(), screen);
    EXPECT_TRUE(bar().rightButton()->isEnabled());
    // Only the header's last line, the part after its final '\n', holds the count.
    EXPECT_EQ(Label::text(screen->voteInformation()).substr(Label::text(screen->voteInformation()).rfind('\n') + 1),
              "4 of 5 selected");
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(isTicked(table, rows[static_cast<std::size_t>(i)])) << i;
    }
    EXPECT_FALSE(isTicked(table, rows[4]));

    // Unticking never moves on, and Next stays enabled while anything is ticked.
    for (int i = 0; i < 3; ++i) {
        tapRow(table, rows[static_cast<std::size_t>(i)]);
        EXPECT_FALSE(isTicked(table, rows[static_cast<std::size_t>(i)]));
    }
    EXPECT_EQ(top(), screen);
    EXPECT_TRUE(bar().rightButton()->isEnabled());
    EXPECT_EQ(screen->candidateList()->selectionCount(), 1);
    tapRow(table, rows[3]);
    EXPECT_FALSE(bar().rightButton()->isEnabled());
    EXPECT_EQ(visibleAlert(), nullptr);

    // Filling the allowance moves straight on, without a question, with the ballot in ticking order's rows.
    const auto names = tick(*screen, 5);
    EXPECT_EQ(visibleAlert(), nullptr);
    auto confirmation = screen->candidateConfirmationViewController();
    ASSERT_EQ(top(), confirmation);
    // No question was asked on the way, so the confirmation screen is not told one was answered.
    EXPECT_FALSE(confirmation->messageShown());
    ASSERT_NE(confirmation->selectedCandidates(), nullptr);
    EXPECT_EQ(confirmation->selectedCandidates()->rowCount(), 5);
    std::vector<std::string> onBallot;
    for (IndexPath path : rowsOf(confirmation->tableView())) {
        onBallot.push_back(textOf(confirmation->tableView(), path));
    }
    // The ballot's rows are compared with the ticked names in sorted order, so the confirmation
    // table lists them alphabetically whatever the ticking order.
    std::vector<std::string> expected = names;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(onBallot, expected);
}

TEST_F(CandidateListViewControllerTest, aTapRefusedAtTheLimitStaysAndAFullBallotGoesOnWithoutAsking) {
    auto screen = logInAndShowCandidates();
    tick(*screen, 5);
    auto confirmation = screen->candidateConfirmationViewController();
    ASSERT_EQ(top(), confirmation);
    // Popping back keeps the selection list, still holding all 5 ticks, as the state for the
    // refused sixth tap.
    navigation->popViewControllerAnimated(true); // back, as the confirmation screen's way back does
    ASSERT_EQ(top(), screen);
    EXPECT_EQ(screen->candidateList()->selectionCount(), 5);

    // A sixth tap is refused: no tick, no count change, no move.
    const IndexPath sixth = namedRowsOf(screen->tableView())[5];
    tapRow(screen->tableView(), sixth);
    EXPECT_EQ(top(), screen);
    EXPECT_FALSE(isTicked(screen->tableView(), sixth));
    EXPECT_EQ(screen->candidateList()->selectionCount(), 5);

    // "Next" with the allowance filled moves on at once.
    tapNext();
    EXPECT_EQ(visibleAlert(), nullptr);
    EXPECT_EQ(top(), confirmation);
    EXPECT_FALSE(confirmation->messageShown());
}

// The tap that fills a small allowance moves on without a question; an allowance of 0 takes no tap at all.
struct AllowanceCase {
    const char* label;
    int allowance;
    // The zero case cannot come from the database, so the allowance is set on a copy of the
    // session's voting data instead.
    bool fromServer; // false: handed to the screen (the server never offers 0)
    // Taps that must leave the screen in place; the tap after them fills the allowance. For "two",
    // one tap stays and the second moves on.
    int tapsBeforeMove;
};
class AllowanceTest : public CandidateListViewControllerTest, public ::testing::WithParamInterface<AllowanceCase> {};

TEST_P(AllowanceTest, theFillingTapMovesOnWithoutAQuestion) {
    const AllowanceCase& c = GetParam();
    std::shared_ptr<CandidateListViewController> screen;
    if (c.fromServer) {
        setAllowance(c.allowance);
        screen = logInAndShowCandidates();
    } else {
        // Logging in is still needed to open the ballot; the pushed screen is popped without
        // animation so only the replacement is on the stack.
        logInAndShowCandidates(); // opens the ballot; this first screen is replaced below
        navigation->popViewControllerAnimated(false);
        auto record = std::make_shared<VotingSessionData>(session->votingSessionData());
        record->setTotalAllowed(c.allowance);
        screen = showCandidates(record);
    }
    const auto rows = namedRowsOf(screen->tableView());
    for (int i = 0; i < c.tapsBeforeMove; ++i) {
        tapRow(screen->tableView(), rows[static_cast<std::size_t>(i)]);
        ASSERT_EQ(top(), screen) << "moved on after tap " << i + 1;
    }
    // With an allowance of 0 even the first tap is refused: nothing ticked, "Next" disabled,
    // header "0 of 0 selected".
    if (c.allowance == 0) {
        tapRow(screen->tableView(), rows[0]);
        EXPECT_EQ(top(), screen);
        EXPECT_FALSE(isTicked(screen->tableView(), rows[0]));
        EXPECT_FALSE(bar().rightButton()->isEnabled());
        const std::string header = Label::text(screen->voteInformation());
        EXPECT_EQ(header.substr(header.rfind('\n') + 1), "0 of 0 selected");
        return;
    }
    // For "one", tapsBeforeMove is 0, so rows[0] itself is the filling tap; the ballot's row count
    // must equal the allowance.
    tapRow(screen->tableView(), rows[static_cast<std::size_t>(c.tapsBeforeMove)]);
    EXPECT_EQ(visibleAlert(), nullptr);
    ASSERT_EQ(top(), screen->candidateConfirmationViewController());
    EXPECT_FALSE(screen->candidateConfirmationViewController()->messageShown());
    EXPECT_EQ(screen->candidateConfirmationViewController()->selectedCandidates()->rowCount(), c.allowance);
}

INSTANTIATE_TEST_SUITE_P(Allowance, AllowanceTest,
                         ::testing::Values(AllowanceCase{"one", 1, true, 0}, AllowanceCase{"two", 2, true, 1},
                                           AllowanceCase{"zero", 0, false, 0}),
                         [](const auto& info) { return std::string(info.param.label); });

// --- "Next" with a partial ballot

TEST_F(CandidateListViewControllerTest, nextWithAPartialBallotAsksAndOnlyYesMovesOn) {
    auto screen = logInAndShowCandidates();
    // Two of five leaves the ballot partial, so "Next" has to ask before moving on.
    tick(*screen, 2);
    tapNext();
    auto alert = visibleAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "Confirm Selection");
    EXPECT_EQ(alert->message(), "You have only used 2 of your 5 votes. Do you want to continue with a partial ballot?");
    ASSERT_EQ(alert->numberOfButtons(), 2);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "No");
    EXPECT_EQ(alert->buttonTitleAtIndex(1), "Yes");
    EXPECT_EQ(top(), screen); // nothing happens before the answer

    // "No" closes the alert and changes nothing: the same screen with its two ticks.
    answerAlert("No");
    EXPECT_EQ(visibleAlert(), nullptr);
    EXPECT_EQ(top(), screen);
    EXPECT_EQ(screen->candidateList()->selectionCount(), 2);

    tapNext();
    answerAlert("Yes");
    auto confirmation = screen->candidateConfirmationViewController();
    ASSERT_EQ(top(), confirmation);
    // The "Yes" answer travels to the confirmation screen as messageShown, which lets its cast
    // button skip the same question.
    EXPECT_TRUE(confirmation->messageShown());
    EXPECT_EQ(confirmation->selectedCandidates()->rowCount(), 2);
    // The ballot is built from this screen's own list, so removals on the confirmation screen
    // reach the selection too.
    EXPECT_EQ(confirmation->selectedCandidates()->parentList(), screen->candidateList());
}

// --- "Logout"

struct LogoutCase {
    const char* label;
    int ticked;
    const char* answer; // nullptr: no question expected
    bool leaves;
};
class LogoutTest : public CandidateListViewControllerTest, public ::testing::WithParamInterface<LogoutCase> {};

TEST_P(LogoutTest, logoutDeletesTheBallotOnlyWhenTheMinisterLeaves) {
    const LogoutCase& c = GetParam();
    auto screen = logInAndShowCandidates();
    // Logging in opens a ballot on the server, so it is "uncast" before any tick.
    ASSERT_EQ(ballotState(), "uncast");
    tick(*screen, c.ticked);

    tapLogout();
    // With nothing ticked, logout asks nothing and deletes the ballot at once ("none"); with
    // ticks, only "Yes" leaves.
    if (c.answer != nullptr) {
        auto alert = visibleAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->title(), "Confirm Logout");
        EXPECT_EQ(alert->message(), "Your candidtate selection will be lost. Do you want to logout?");
        EXPECT_EQ(alert->buttonTitleAtIndex(0), "No");
        EXPECT_EQ(alert->buttonTitleAtIndex(1), "Yes");
        EXPECT_EQ(ballotState(), "uncast"); // nothing before the answer
        answerAlert(c.answer);
    } else {
        EXPECT_EQ(visibleAlert(), nullptr);
    }
    EXPECT_EQ(visibleAlert(), nullptr);
    if (c.leaves) {
        EXPECT_EQ(top(), login);
        EXPECT_EQ(ballotState(), "none");
    } else {
        EXPECT_EQ(top(), screen);
        EXPECT_EQ(ballotState(), "uncast");
        EXPECT_EQ(screen->candidateList()->selectionCount(), c.ticked);
    }
}

INSTANTIATE_TEST_SUITE_P(Logout, LogoutTest,
                         ::testing::Values(LogoutCase{"nothingTicked", 0, nullptr, true},
                                           LogoutCase{"tickedAnswerNo", 2, "No", false},
                                           LogoutCase{"tickedAnswerYes", 2, "Yes", true}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(CandidateListViewControllerTest, aFailedCandidatesQueryLeavesOnlyLogout) {
    // Takes the device role's right to the candidates function away, so loading the list fails
    // with an SQL error.
    db.superQuery("REVOKE EXECUTE ON FUNCTION vote.get_candidates_for_session() FROM jov_device");
    auto minister = session->minister();
    // Logs in without the login screen, then builds the selection screen straight from the
    // session's voting data.
    ASSERT_TRUE(minister->lookupMinisterwithPin("1002"));
    OptString error;
    ASSERT_TRUE(minister->canVote(error));
    auto screen = showCandidates(std::make_shared<VotingSessionData>(session->votingSessionData()));

    // The failed query leaves an empty table, yet the header still shows the allowance of 5.
    EXPECT_EQ(screen->tableView()->numberOfSections(), 0);
    EXPECT_FALSE(bar().rightButton()->isEnabled());
    const std::string header = Label::text(screen->voteInformation());
    EXPECT_EQ(header.substr(header.rfind('\n') + 1), "0 of 5 selected");
    // The SQL error has disconnected the session, so the deletion is refused and the ballot stays; the
    // minister leaves all the same.
    tapLogout();
    EXPECT_EQ(top(), login);
    EXPECT_EQ(ballotState(), "uncast");
}

} // namespace
