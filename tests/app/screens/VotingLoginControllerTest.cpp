// The login screen against the real voting database: typing, refusals, the connection alert, voting closed,
// eligibility refused, an accepted login, and what a voter needs to read and tap it.
#include "VotingLoginController.h"
#include "AlertPresenter.h"
#include "AlertView.h"
#include "BarButtonItem.h"
#include "Button.h"
#include "CandidateListViewController.h"
#include "Image.h"
#include "InputShield.h"
#include "JOVVotingSession.h"
#include "Label.h"
#include "LogCapture.h"
#include "Minister.h"
#include "NavigationController.h"
#include "PgTestCluster.h"
#include "Screen.h"
#include "TestPlatform.h"
#include "View.h"
#include "VoterReadability.h"
#include "Window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include <string>

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// A login screen on the bottom of a navigation stack in the key window, with the application's kind of
// session on its own demo-election database.
class LoginScreen : public ::testing::Test {
protected:
    // Order matters: the bar style is set before the controller is pushed, and the window is made
    // key only after the stack is its root. The last call lets the key clicks each test makes
    // straight after the window appears count as the voter's, as answerAlert does after an alert.
    void SetUp() override {
        navigation->navigationBar().setBarStyle(BarStyle::Black);
        login = VeltoViewController::initWithSession<VotingLoginController>(session);
        navigation->pushViewController(login, false);
        window.setRootViewController(navigation);
        window.makeKeyAndVisible();
        InputShield::stopDroppingStrayInput(); // the voter comes later than the window
    }

    // A missing outlet records a failure that names it, and the null outlet is still returned to
    // the caller.
    QPushButton* key(const std::string& name) {
        auto* button = login->outlet<QPushButton>(name.c_str());
        EXPECT_NE(button, nullptr) << name;
        return button;
    }
    // Each character picks the key outlet of that name, so "1001" clicks key1, key0, key0, key1 in
    // that order.
    void type(const std::string& digits) {
        for (char digit : digits) {
            key(std::string("key") + digit)->click();
        }
    }
    void submit() { key("keySubmit")->click(); }
    void backspace() { key("keyBackspace")->click(); }

    // The file number is shown as the title of the pin display, which is a button.
    std::string displayed() { return Button::currentTitle(login->pinDisplay()); }
    bool messageShown() { return login->invalidPinMessage()->isVisible(); }
    int shakes() { return View::shakeCount(login->view()); }
    std::shared_ptr<AlertView> alert() { return AlertPresenter::shared().visibleAlert(); }
    // True when any text the LogCapture holds contains the fragment, such as "connect" or "FROM
    // fmIndividual".
    bool sent(const std::string& sqlFragment) { return log.contains(sqlFragment); }
    // Counts the ballot records not yet cast for the minister with that file number, read from the
    // first row's "n" column. For example, it is 1 for 1001 after an accepted login and 0 when
    // voting is closed.
    int openBallots(int fileNumber) {
        return std::stoi(db.superQuery("SELECT count(*) AS n FROM vote.ballot_record b JOIN public.fmindividual i ON "
                                       "i.id = b.minister_id WHERE NOT b.ballot_cast AND i.ministerfilenumber = " +
                                       std::to_string(fileNumber))
                             .at(0)
                             .at("n"));
    }

    // Members are built in declaration order, so db exists before session, which is made from
    // db.clientSettings().
    TestPlatform platform;
    TestDatabase db{true};
    std::shared_ptr<JOVVotingSession> session = std::make_shared<JOVVotingSession>(db.clientSettings());
    std::shared_ptr<NavigationController> navigation = std::make_shared<NavigationController>();
    Window window{Screen::mainScreen().bounds()};
    std::shared_ptr<VotingLoginController> login;
    LogCapture log;
};

// Checks the login controller's title, the black non-translucent bar with its tint, and a plain
// "Back" item that has no action. It also checks the white prompt, the rounded and clipped display
// starting empty, and that only portrait is allowed.
TEST_F(LoginScreen, setsUpTitlePromptBarAndBackButtonOnce) {
    EXPECT_EQ(login->title(), "JOV Voting Login");
    EXPECT_EQ(navigation->navigationBar().titleLabel()->text().toStdString(), "JOV Voting Login");
    EXPECT_FALSE(navigation->navigationBar().isTranslucent());
    EXPECT_EQ(navigation->navigationBar().barTintColor(), (Color{0, 85, 96, 255}));

    const auto& back = login->navigationItem().backBarButtonItem();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->title(), "Back");
    EXPECT_EQ(back->style(), BarButtonItemStyle::Plain);
    EXPECT_FALSE(back->hasAction());

    EXPECT_EQ(Label::text(login->pinPrompt()), "Enter Your File Number");
    EXPECT_EQ(Label::textColor(login->pinPrompt()), Color::whiteColor());
    EXPECT_TRUE(login->pinPrompt()->isVisible());
    EXPECT_DOUBLE_EQ(View::cornerRadius(login->pinDisplay()), 10.0);
    EXPECT_TRUE(View::clipsToBounds(login->pinDisplay()));
    EXPECT_FALSE(messageShown());
    EXPECT_EQ(displayed(), "");

    EXPECT_TRUE(login->shouldAutorotateToInterfaceOrientation(InterfaceOrientation::Portrait));
    for (auto orientation : {InterfaceOrientation::PortraitUpsideDown, InterfaceOrientation::LandscapeLeft,
                             InterfaceOrientation::LandscapeRight}) {
        EXPECT_FALSE(login->shouldAutorotateToInterfaceOrientation(orientation));
    }
}

// Twenty digits are all kept, which shows there is no length limit. Backspace empties the whole
// number rather than removing one digit, and typing afterwards starts again from "7".
TEST_F(LoginScreen, keysAppendTheirDigitsWithoutLimitAndBackspaceClearsTheWholeNumber) {
    type("1234567890");
    type("0987654321");
    EXPECT_EQ(login->pin(), "12345678900987654321");
    EXPECT_EQ(displayed(), "12345678900987654321");
    EXPECT_EQ(login->pinDisplay()->font().pixelSize(), 34);
    EXPECT_EQ(Button::currentTitleColor(login->pinDisplay()), Color::blackColor());

    backspace();
    EXPECT_EQ(login->pin(), "");
    EXPECT_EQ(displayed(), "");
    type("7");
    EXPECT_EQ(displayed(), "7");
}

// An empty number is refused on the screen itself: one shake, the message, no alert and no
// connection attempt.
TEST_F(LoginScreen, emptySubmitShowsMessageAndShakesWithoutConnecting) {
    submit();

    EXPECT_TRUE(messageShown());
    EXPECT_EQ(shakes(), 1);
    EXPECT_FALSE(session->isConnected());
    EXPECT_FALSE(sent("connect")) << "no connection attempt for an empty number";
    EXPECT_EQ(alert(), nullptr);
}

struct RefusedNumber {
    const char* name;
    const char* number;
    // When true, the log must show a "FROM fmIndividual" lookup; "0" and "000" must produce none.
    bool looksUp; // a zero value is refused before any statement
};

class RefusedNumbers : public LoginScreen, public ::testing::WithParamInterface<RefusedNumber> {};

// The refused number stays shown so it can be corrected. The next key both hides the message and
// appends its digit, so "999" becomes "9995".
TEST_P(RefusedNumbers, stayShownWithMessageAndShakeAndTheNextKeyHidesTheMessage) {
    const RefusedNumber& c = GetParam();
    type(c.number);
    submit();

    EXPECT_TRUE(messageShown());
    EXPECT_EQ(shakes(), 1);
    EXPECT_EQ(displayed(), c.number);
    EXPECT_EQ(alert(), nullptr);
    EXPECT_EQ(navigation->topViewController(), login);
    EXPECT_EQ(sent("FROM fmIndividual"), c.looksUp);

    type("5");
    EXPECT_FALSE(messageShown());
    EXPECT_EQ(displayed(), std::string(c.number) + "5");
}

// Each case's name becomes its test name. The twenty-digit number is still looked up, unlike the
// zero values.
INSTANTIATE_TEST_SUITE_P(LoginScreen, RefusedNumbers,
                         ::testing::Values(RefusedNumber{"unknown", "999", true}, RefusedNumber{"zero", "0", false},
                                           RefusedNumber{"zeros", "000", false},
                                           RefusedNumber{"longerThanAnyFileNumber", "98765432109876543210", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A number that could not be checked is not called not accepted: the connection alert says what happened,
// and the number stays for the next try.
TEST_F(LoginScreen, databaseDownShowsOnlyTheConnectionAlertAndTheNextSubmitConnectsAgain) {
    // The server stays stopped while `stopped` lives, until restart(). The message must start with
    // the fixed prefix, since rfind from position 0 returns 0 only for a prefix match; the
    // driver's text after "connection to server at" is not compared.
    ServerStopped stopped;
    type("1001");
    submit();

    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->title(), "Database Connection Error");
    ASSERT_TRUE(session->connectionError().has_value());
    const std::string message = alert()->message().value_or("");
    EXPECT_EQ(message.rfind("Please bring this device to a Velto representative.\n\nThere was an error connecting to " +
                                db.name() + " on 127.0.0.1: connection to server at",
                            0),
              0u)
        << message;
    EXPECT_THAT(message, Not(HasSubstr("\n."))) << "a stop on a line of its own";
    EXPECT_THAT(message, Not(HasSubstr("?."))) << "a stop after the question";
    EXPECT_FALSE(messageShown());
    EXPECT_EQ(shakes(), 0);
    EXPECT_EQ(displayed(), "1001");
    EXPECT_FALSE(session->isConnected());

    // The typed number was kept, so after OK a bare submit reconnects and pushes the candidate
    // list without retyping.
    stopped.restart();
    AlertPresenter::shared().button(0)->click(); // "OK"
    EXPECT_EQ(alert(), nullptr);
    submit();
    EXPECT_TRUE(session->isConnected());
    EXPECT_EQ(navigation->topViewController(), login->candidateListViewController());
}

// The session connects first, so the server stops between connecting and the lookup. Leaving the
// inner block ends `stopped`, and the submit after it expects the server answering again.
TEST_F(LoginScreen, aConnectionLostDuringTheLookupCallsTheNumberNeitherAcceptedNorNot) {
    ASSERT_TRUE(session->connect());
    {
        ServerStopped stopped;
        type("1001");
        submit();
        EXPECT_FALSE(session->isConnected()) << "the lookup found the connection lost and could not restore it";
        EXPECT_FALSE(messageShown());
        EXPECT_EQ(shakes(), 0);
        EXPECT_EQ(displayed(), "1001");
        EXPECT_EQ(navigation->topViewController(), login);
    }
    submit();
    EXPECT_EQ(navigation->topViewController(), login->candidateListViewController()) << "the same number, now checked";
}

// The connection lost at the eligibility check: the session's own alert has said so; no empty "Error" follows.
TEST_F(LoginScreen, aConnectionLostAtTheEligibilityCheckAddsNoEmptyErrorAlert) {
    // A trigger ends the session's own backend on any insert into vote.ballot_record, so the
    // connection drops exactly when a ballot is opened during the eligibility step.
    db.superQuery("CREATE FUNCTION public.lose_connection() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                  "PERFORM pg_terminate_backend(pg_backend_pid()); RETURN NEW; END $$");
    db.superQuery("CREATE TRIGGER lose_connection BEFORE INSERT ON vote.ballot_record FOR EACH ROW "
                  "EXECUTE FUNCTION public.lose_connection()");
    type("1001");
    submit();
    EXPECT_EQ(navigation->topViewController(), login);
    // The streamed title and message are only evaluated when the expectation fails, that is when
    // an alert is present.
    EXPECT_EQ(alert(), nullptr) << alert()->title().value_or("") << ": " << alert()->message().value_or("");
    EXPECT_FALSE(messageShown());
}

struct ClosedVoting {
    const char* name;
    const char* serverChange;
};

class VotingClosed : public LoginScreen, public ::testing::WithParamInterface<ClosedVoting> {};

// Either server change must end in "Voting is currently closed." before can_minister_login_to_vote
// is called, so no ballot is opened and the number stays.
TEST_P(VotingClosed, isToldWithoutAskingForEligibility) {
    db.superQuery(GetParam().serverChange);
    type("1001");
    submit();

    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->title(), "Error");
    EXPECT_EQ(alert()->message(), "Voting is currently closed.");
    EXPECT_FALSE(sent("can_minister_login_to_vote"));
    EXPECT_EQ(openBallots(1001), 0);
    EXPECT_EQ(navigation->topViewController(), login);
    EXPECT_EQ(displayed(), "1001");
    EXPECT_FALSE(messageShown());
}

// Renaming get_current_session makes the session read fail, which must look to the voter the same
// as voting closed.
INSTANTIATE_TEST_SUITE_P(
    LoginScreen, VotingClosed,
    ::testing::Values(ClosedVoting{"closedOnTheServer", "UPDATE vote.voting_session SET voting_open = false"},
                      ClosedVoting{"sessionReadFails",
                                   "ALTER FUNCTION vote.get_current_session() RENAME TO get_current_session_gone"}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusedMinister {
    const char* name;
    const char* serverChange;
    const char* message;
};

class EligibilityRefused : public LoginScreen, public ::testing::WithParamInterface<RefusedMinister> {};

// The alert title is the controller's ballotNotOpenedTitle, and the message is the server's, or an
// empty string when it sends none.
TEST_P(EligibilityRefused, showsTheServersMessageAndStays) {
    db.superQuery(GetParam().serverChange);
    type("1001");
    submit();

    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->title(), VotingLoginController::ballotNotOpenedTitle);
    EXPECT_EQ(alert()->message().value_or(""), GetParam().message);
    EXPECT_TRUE(sent("can_minister_login_to_vote"));
    EXPECT_EQ(navigation->topViewController(), login);
    EXPECT_EQ(displayed(), "1001");
}

// The second case replaces the eligibility function with one that refuses and gives a NULL
// message, so the expected text is "".
INSTANTIATE_TEST_SUITE_P(
    LoginScreen, EligibilityRefused,
    ::testing::Values(RefusedMinister{"notOnTheVoterList",
                                      "DELETE FROM vote.voter WHERE individual_id = "
                                      "(SELECT id FROM public.fmindividual WHERE ministerfilenumber = 1001)",
                                      "You are not on the list of voters for this vote."},
                      RefusedMinister{
                          "noMessageFromTheServer",
                          "CREATE OR REPLACE FUNCTION vote.can_minister_login_to_vote(p_minister_id numeric) "
                          "RETURNS TABLE (ministercanvote boolean, ballotid bigint, errormessage text) "
                          "LANGUAGE sql AS $$ SELECT false, NULL::bigint, NULL::text $$",
                          ""}),
    [](const auto& info) { return std::string(info.param.name); });

// An accepted login opens one ballot and pushes a candidate screen that shares the session. That
// screen has open session data: 5 allowed, round 1, Executive Committee. Popping back clears the
// number and message, and a second voter's login builds a new candidate controller.
TEST_F(LoginScreen, acceptedLoginOpensBallotAndPushesCandidatesAndComingBackStartsAfresh) {
    type("1001");
    submit();

    EXPECT_EQ(alert(), nullptr);
    auto first = login->candidateListViewController();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(navigation->topViewController(), first);
    EXPECT_EQ(first->session(), session);
    ASSERT_NE(first->votingSessionData(), nullptr);
    EXPECT_TRUE(first->votingSessionData()->votingOpen());
    EXPECT_EQ(first->votingSessionData()->totalAllowed(), 5);
    EXPECT_EQ(first->votingSessionData()->roundNumber(), 1);
    EXPECT_EQ(first->votingSessionData()->committeeName(), "Executive Committee");
    EXPECT_EQ(session->minister()->name(), "Aisha Bello");
    EXPECT_EQ(openBallots(1001), 1);

    navigation->popToRootViewControllerAnimated(false);
    EXPECT_EQ(displayed(), "");
    EXPECT_EQ(login->pin(), "");
    EXPECT_FALSE(messageShown());

    type("1002");
    submit();
    EXPECT_EQ(openBallots(1002), 1);
    EXPECT_NE(login->candidateListViewController(), first) << "each accepted login gets a new candidate screen";
    EXPECT_EQ(navigation->topViewController(), login->candidateListViewController());
}

// Every push button must be at least 44 points tall and lie inside the view. Apart from the
// display, each title must fit with 4 points of padding per side and reach 7:1 against the colour
// at (10, 10), scanning 10 points in from the edges.
TEST_F(LoginScreen, keysAreTallEnoughAndEveryTextFitsAndReads) {
    const auto keys = login->view()->findChildren<QPushButton*>();
    // Ten digits, backspace, submit, the display, and the text size and contrast control (A, A+, A++, Contrast).
    ASSERT_EQ(keys.size(), 17);
    for (QPushButton* button : keys) {
        SCOPED_TRACE(button->objectName().toStdString());
        EXPECT_GE(button->height(), voter::minimumTouchHeight);
        EXPECT_TRUE(login->view()->rect().contains(button->geometry()));
        if (button != login->pinDisplay()) {
            EXPECT_TRUE(voter::lineFits(button, button->text(), 4));
            EXPECT_GE(voter::renderedTextContrast(button, {10, 10}, 10), voter::minimumContrast);
        }
    }

    // The file number: 34 points, black on white.
    type("1001");
    // The display is measured only here, once "1001" gives it text, with its background sampled at
    // (12, 12) inside its rounded corners.
    EXPECT_EQ(login->pinDisplay()->font().pixelSize(), 34);
    EXPECT_TRUE(voter::lineFits(login->pinDisplay(), "1001"));
    EXPECT_GE(voter::renderedTextContrast(login->pinDisplay(), {12, 12}, 12), voter::minimumContrast);

    // The white prompt over what the screen paints behind it, wherever the picture lies under it.
    EXPECT_TRUE(voter::lineFits(login->pinPrompt(), "Enter Your File Number"));
    // paintedTextContrast gives 1.0 when the prompt is covered, so a hidden prompt fails this as
    // well.
    EXPECT_GE(voter::paintedTextContrast(login->view(), login->pinPrompt()), voter::minimumContrast);
    // The measure looks at the painted screen: a screen that lost its picture, showing light grey, fails it.
    ASSERT_TRUE(View::setLayerContentsImage(login->view(), ""));
    View::setBackgroundColor(login->view(), Color::lightGrayColor());
    EXPECT_LT(voter::paintedTextContrast(login->view(), login->pinPrompt()), voter::minimumContrast);
    // The clear background and the picture are restored so the measures that follow see the normal
    // screen.
    View::setBackgroundColor(login->view(), Color::clearColor());
    ASSERT_TRUE(View::setLayerContentsImage(login->view(), "VotingBackground320x480Faded.png"));

    // The refusal message, shown: on one line at its full size (not shrunk to fit), white on dark red.
    login->displayInvalidPin();
    QLabel* message = login->invalidPinMessage();
    ASSERT_TRUE(message->isVisible());
    EXPECT_TRUE(voter::lineFits(message, message->text(), 6));
    EXPECT_DOUBLE_EQ(Label::displayedFontSize(message), message->font().pixelSize());
    EXPECT_GE(voter::renderedTextContrast(message, {3, message->height() / 2}, 4), voter::minimumContrast);
}

} // namespace
