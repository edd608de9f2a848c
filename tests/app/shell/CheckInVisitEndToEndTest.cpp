// An election with check-in codes, as officials and ministers run it: the desk turns codes on and checks a
// minister in with the real jov-admin, the minister logs in on the real screens with the file number and the
// code, votes, and sees "Vote Complete"; coming back, they are told they have voted. Wrong codes are refused
// on the code screen, which says how many tries are left; a minister without a usable code (none, voided,
// expired) is told so at the login, before typing one; a code screen left alone goes back to the login; and
// the audit counts the codes.
#include "AdminTestSupport.h"
#include "CandidateConfirmationViewController.h"
#include "CandidateList.h"
#include "CandidateListViewController.h"
#include "CandidateSubmissionViewController.h"
#include "CheckInCodeViewController.h"
#include "IdleBallotWatch.h"
#include "Label.h"
#include "Minister.h"
#include "RunningClient.h"
#include "TableViewWidget.h"
#include "Velto4DigitPinPad.h"
#include "View.h"
#include "VoterTaps.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include <regex>
#include <string>

namespace {

using ::testing::HasSubstr;

const std::string wrongCode = "That is not your check-in code. Please try again.";

class CheckInVisit : public ::testing::Test {
protected:
    void SetUp() override {
        for (const auto& step : {std::vector<std::string>{"close"}, {"check-in-codes", "on"}, {"open"}}) {
            const AdminRun run = admin.run(step);
            ASSERT_EQ(run.status, 0) << run;
        }
    }

    // The desk: jov-admin check-in FILE_NUMBER; the code it printed.
    std::string checkIn(int fileNumber) {
        const AdminRun run = admin.run({"check-in", std::to_string(fileNumber)});
        EXPECT_EQ(run.status, 0) << run;
        std::smatch match;
        const std::regex code("Check-in code for .* \\(file number [0-9]+\\): ([0-9]{4})\n");
        EXPECT_TRUE(std::regex_search(run.out, match, code)) << run;
        return match.size() == 2 ? match[1].str() : std::string();
    }
    // The four digits typed on the code screen's pad, then its submit key.
    static void enterCode(CheckInCodeViewController& screen, const std::string& code) {
        Velto4DigitPinPad* pad = screen.pinPad();
        ASSERT_NE(pad, nullptr);
        for (char digit : code) {
            pad->findChild<QPushButton*>(QString("key") + digit)->click();
        }
        pad->findChild<QPushButton*>("keySubmit")->click();
    }
    static std::string padMessage(CheckInCodeViewController& screen) {
        QLabel* message = screen.pinPad()->invalidPinMessage();
        return message->isVisible() ? Label::text(message) : std::string("<hidden>");
    }
    static std::string prompt(CheckInCodeViewController& screen) { return Label::text(screen.pinPad()->pinPrompt()); }
    // After the file number: the code screen, titled with the minister's name, with all three tries.
    std::shared_ptr<CheckInCodeViewController> codeScreen(RunningClient& client, const std::string& name) {
        auto screen = client.topAs<CheckInCodeViewController>();
        EXPECT_NE(screen, nullptr) << "the code screen follows an accepted file number";
        if (screen) {
            EXPECT_EQ(screen->title(), name);
            EXPECT_EQ(prompt(*screen), "Enter Your Check-in Code (3 tries left)");
            EXPECT_EQ(client.alert(), nullptr);
        }
        return screen;
    }
    // The minister logs in with the file number and types the code on the code screen.
    void visitWithCode(RunningClient& client, int fileNumber, const std::string& name, const std::string& code) {
        client.logIn(std::to_string(fileNumber));
        auto screen = codeScreen(client, name);
        ASSERT_NE(screen, nullptr);
        enterCode(*screen, code);
    }
    // A refusal that ends the visit: back at the login, with the server's words in an alert.
    // (An eligibility check's refusal is titled as the news it may be; a refused code is an error.)
    static void endsTheVisitWith(RunningClient& client, const std::string& message,
                                 const std::string& title = "Error") {
        EXPECT_NE(client.topAs<VotingLoginController>(), nullptr);
        EXPECT_EQ(client.navigation().viewControllers().size(), 1u);
        ASSERT_NE(client.alert(), nullptr);
        EXPECT_EQ(client.alert()->title(), title);
        EXPECT_EQ(client.alert()->message(), message);
    }

    TestDatabase db{true};
    AdminTool admin{db};
};

TEST_F(CheckInVisit, checkInLogInWithTheCodeVoteAndTheUsedCodeOpensNothingAgain) {
    const std::string code = checkIn(1001);
    const AdminRun list = admin.run({"check-in", "--list"});
    EXPECT_THAT(list.out, HasSubstr("1001  Aisha Bello")) << list;
    EXPECT_THAT(list.out, ::testing::Not(HasSubstr(code))) << "the list never shows the codes";
    {
        RunningClient client(db);
        client.launch();
        client.logIn("1001");
        auto screen = codeScreen(client, "Aisha Bello");
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(client.ballots(1001, false), 0) << "the file number alone opened nothing";

        // A wrong code: the pad shakes with the server's words, the code is cleared, and a key hides the words.
        enterCode(*screen, code == "1111" ? "2222" : "1111");
        EXPECT_EQ(client.top(), screen);
        EXPECT_EQ(padMessage(*screen), wrongCode);
        EXPECT_EQ(prompt(*screen), "Enter Your Check-in Code (2 tries left)");
        EXPECT_EQ(View::shakeCount(screen->pinPad()), 1);
        EXPECT_EQ(screen->pinPad()->pin(), "");
        // Three digits are not a code: the pad says so without asking the server.
        enterCode(*screen, code.substr(0, 3));
        EXPECT_EQ(padMessage(*screen), CheckInCodeViewController::shortCode);
        screen->pinPad()->findChild<QPushButton*>("keyBackspace")->click();
        EXPECT_EQ(padMessage(*screen), "<hidden>");

        enterCode(*screen, code);
        auto candidates = client.topAs<CandidateListViewController>();
        ASSERT_NE(candidates, nullptr) << "the accepted code opens the ballot";
        EXPECT_EQ(client.navigation().viewControllers().size(), 2u) << "the candidates take the code screen's place";
        EXPECT_EQ(client.ballots(1001, false), 1);

        TableViewWidget* table = candidates->tableView();
        voter::tapRow(table, {0, 0});
        ASSERT_EQ(candidates->candidateList()->selectionCount(), 1);
        client.navigation().navigationBar().rightButton()->click();
        voter::answerAlert(client.alert(), "Yes");
        auto confirmation = client.topAs<CandidateConfirmationViewController>();
        ASSERT_NE(confirmation, nullptr);
        confirmation->castButton()->click();
        auto complete = client.topAs<CandidateSubmissionViewController>();
        ASSERT_NE(complete, nullptr);
        EXPECT_EQ(complete->title(), "Vote Complete");
        EXPECT_EQ(client.ballots(1001, true), 1);
    }

    // The next visit: the minister is told at the login that they have voted, as without codes, and is not
    // asked for a code; the used code opens nothing either.
    RunningClient next(db);
    next.launch();
    next.logIn("1001");
    endsTheVisitWith(next, "You have already voted in this round.", "Ballot Not Opened");
    EXPECT_EQ(next.session().minister()->checkInTriesLeft(), std::nullopt);
    EXPECT_EQ(next.ballots(1001, true), 1);
    EXPECT_EQ(next.ballots(1001, false), 0);
    const AdminRun again = admin.run({"check-in", "1001"});
    EXPECT_EQ(again.status, 1);
    EXPECT_THAT(again.err, HasSubstr("File number 1001 has already voted in round 1 of session 1.")) << again;

    // The audit, once voting is closed, counts the code and checks its books.
    ASSERT_EQ(admin.run({"close"}).status, 0);
    const AdminRun audit = admin.run({"audit"});
    EXPECT_EQ(audit.status, 0) << audit;
    EXPECT_THAT(audit.out, HasSubstr("Check-in codes: checked in 1, replaced 0, redeemed 1, expired 0, voided 0, "
                                     "outstanding 0."));
    EXPECT_THAT(audit.out, HasSubstr("ok        codes checked in = replaced + redeemed + expired + voided + "
                                     "outstanding (1 and 1)"));
}

TEST_F(CheckInVisit, threeWrongCodesVoidTheCodeAndAskForAnOfficial) {
    const std::string code = checkIn(1002);
    RunningClient client(db);
    client.launch();
    client.logIn("1002");
    auto screen = codeScreen(client, "Bernard Okoro");
    ASSERT_NE(screen, nullptr);
    for (int n = 0; n < 2; ++n) {
        enterCode(*screen, code == "1111" ? "2222" : "1111");
        EXPECT_EQ(padMessage(*screen), wrongCode);
        EXPECT_EQ(prompt(*screen),
                  n == 0 ? "Enter Your Check-in Code (2 tries left)" : "Enter Your Check-in Code (1 try left)");
    }
    enterCode(*screen, code == "3333" ? "4444" : "3333");
    endsTheVisitWith(client, "Too many wrong check-in codes: your code no longer works. Please see an official.");

    // Not even the right code works now, and the minister is told so at the login, before typing it; the
    // desk's new check-in works.
    client.alert()->dismissWithClickedButtonIndex(0);
    client.logIn("1002");
    endsTheVisitWith(client, "Too many wrong check-in codes: your code no longer works. Please see an official.");
    client.alert()->dismissWithClickedButtonIndex(0);
    const std::string fresh = checkIn(1002);
    visitWithCode(client, 1002, "Bernard Okoro", fresh);
    EXPECT_NE(client.topAs<CandidateListViewController>(), nullptr);
}

TEST_F(CheckInVisit, anExpiredCodeIsRefusedWithItsOwnWords) {
    checkIn(1003);
    // The code's time is up (moved back on the server, as fifteen minutes passing would).
    db.superQuery("UPDATE vote.check_in_code SET expires = now() - interval '1 second'");
    RunningClient client(db);
    client.launch();
    client.logIn("1003");
    endsTheVisitWith(client, "Your check-in code has expired. Please see an official for a new one.");
    EXPECT_EQ(client.ballots(1003, false), 0);
}

TEST_F(CheckInVisit, aMinisterWhoHasNotCheckedInIsToldSoBeforeTypingACode) {
    checkIn(1001);
    RunningClient client(db);
    client.application().launch();
    client.logIn("1004");
    endsTheVisitWith(client, "You have not checked in for this vote. Please see an official.");
    EXPECT_EQ(client.ballots(1004, false), 0);
}

// The minister walks away from the code screen: it asks whether they are still there, then goes back to the
// login. Their name is no longer shown, and their code (untouched) still opens their ballot later.
TEST_F(CheckInVisit, aCodeScreenLeftAloneGoesBackToTheLogin) {
    const std::string code = checkIn(1005);
    RunningClient client(db);
    client.application().launch();
    client.logIn("1005");
    auto screen = codeScreen(client, "Esther Wambui");
    ASSERT_NE(screen, nullptr);
    Velto4DigitPinPad* pad = screen->pinPad();
    pad->findChild<QPushButton*>(QString("key") + code[0])->click();
    const int warning = screen->idleWatch().warningSeconds();
    const int reset = screen->idleWatch().resetSeconds();

    client.platform().runLoop().advance(warning - 1.0);
    EXPECT_EQ(client.alert(), nullptr);
    client.platform().runLoop().advance(1.0);
    ASSERT_NE(client.alert(), nullptr);
    EXPECT_EQ(client.alert()->title(), IdleBallotWatch::warningTitle);
    EXPECT_EQ(client.alert()->message(), CheckInCodeViewController::idleWarningMessage(reset));
    client.platform().runLoop().advance(reset);

    EXPECT_NE(client.topAs<VotingLoginController>(), nullptr);
    EXPECT_EQ(client.navigation().viewControllers().size(), 1u);
    EXPECT_EQ(client.alert(), nullptr);
    EXPECT_EQ(client.top()->title(), "JOV Voting Login");
    EXPECT_FALSE(screen->idleWatch().isRunning());
    EXPECT_EQ(db.superQuery("SELECT wrong_attempts FROM vote.check_in_code").at(0).at("wrong_attempts"), "0");

    client.logIn("1005");
    auto again = codeScreen(client, "Esther Wambui");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->pinPad()->pin(), "") << "nothing typed before carries over";
    enterCode(*again, code);
    EXPECT_NE(client.topAs<CandidateListViewController>(), nullptr);
}

} // namespace
