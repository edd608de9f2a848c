// A whole vote as a minister makes it, from the launch of the client to the end of its process, on the real
// widgets and against the real voting database; then the same minister's second visit is refused.
#include "CandidateConfirmationViewController.h"
#include "CandidateList.h"
#include "CandidateListViewController.h"
#include "CandidateSubmissionViewController.h"
#include "Label.h"
#include "LogCapture.h"
#include "Minister.h"
#include "RunningClient.h"
#include "TableViewWidget.h"
#include "VoterTaps.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QLabel>

#include <algorithm>
#include <set>

namespace {

class VotingVisit : public ::testing::Test {
protected:
    int votesFor(std::int32_t candidate) {
        return std::stoi(db.superQuery("SELECT coalesce(sum(votes), 0) AS v FROM vote.candidate_tally WHERE "
                                       "candidate_id = " +
                                       std::to_string(candidate))
                             .at(0)
                             .at("v"));
    }
    int allVotes() {
        return std::stoi(db.superQuery("SELECT coalesce(sum(votes), 0) AS v FROM vote.candidate_tally").at(0).at("v"));
    }

    TestDatabase db{true};
};

TEST_F(VotingVisit, fromLaunchThroughTheCastBallotToTheEndOfTheProcessAndNoSecondVote) {
    std::set<std::int32_t> chosen;
    {
        RunningClient client(db);
        client.launch();
        ASSERT_NE(client.topAs<VotingLoginController>(), nullptr);
        EXPECT_EQ(client.alert(), nullptr);

        // Login.
        client.logIn("1001");
        auto candidates = client.topAs<CandidateListViewController>();
        ASSERT_NE(candidates, nullptr) << "the candidate screen follows an accepted number";
        EXPECT_EQ(client.ballots(1001, false), 1);

        // The demo election's candidates; three named ones are ticked (the allowance is five).
        TableViewWidget* table = candidates->tableView();
        ASSERT_NE(table, nullptr);
        std::vector<IndexPath> named;
        int rows = 0;
        for (int section = 0; section < table->numberOfSections(); ++section) {
            for (int row = 0; row < table->numberOfRowsInSection(section); ++row) {
                ++rows;
                if (!table->cellForRowAtIndexPath({section, row})->text().value_or("").empty()) {
                    named.push_back({section, row});
                }
            }
        }
        EXPECT_EQ(rows, 40);
        EXPECT_FALSE(table->sectionIndexTitles().empty()) << "forty candidates get the index strip";
        ASSERT_GE(named.size(), 3u);
        for (std::size_t i : {0u, 5u, 12u}) {
            voter::tapRow(table, named.at(i));
        }
        const auto& selection = candidates->candidateList()->selectedRows();
        ASSERT_EQ(selection.size(), 3u);
        for (const auto& candidate : selection) {
            chosen.insert(candidate->ID());
        }
        EXPECT_EQ(chosen.size(), 3u);
        EXPECT_THAT(Label::text(candidates->voteInformation()), ::testing::HasSubstr("3 of 5 selected"));

        // "Next" with a partial ballot asks first.
        client.navigation().navigationBar().rightButton()->click();
        ASSERT_NE(client.alert(), nullptr);
        EXPECT_EQ(client.alert()->title(), "Confirm Selection");
        voter::answerAlert(client.alert(), "Yes");
        auto confirmation = client.topAs<CandidateConfirmationViewController>();
        ASSERT_NE(confirmation, nullptr);
        EXPECT_EQ(confirmation->tableView()->numberOfRowsInSection(0), 3);

        // Cast.
        confirmation->castButton()->click();
        auto complete = client.topAs<CandidateSubmissionViewController>();
        ASSERT_NE(complete, nullptr) << "the ballot was accepted";
        EXPECT_EQ(complete->title(), "Vote Complete");
        EXPECT_EQ(client.alert(), nullptr);
        EXPECT_FALSE(client.session().isConnected()) << "the vote complete screen closes the connection";

        // The process ends 5.0 s of run-loop time after the ballot was accepted, and not before.
        client.platform().runLoop().advance(4.999);
        EXPECT_TRUE(client.platform().exitStatuses().empty());
        client.platform().runLoop().advance(0.001);
        EXPECT_EQ(client.platform().exitStatuses(), std::vector<int>{0});
    }

    // One cast ballot for the minister, nothing left open, and one more vote for each chosen candidate.
    const auto ballots = db.superQuery("SELECT b.ballot_cast FROM vote.ballot_record b JOIN public.fmindividual i ON "
                                       "i.id = b.minister_id WHERE i.ministerfilenumber = 1001");
    ASSERT_EQ(ballots.size(), 1u);
    EXPECT_EQ(ballots.at(0).at("ballot_cast"), "t");
    for (std::int32_t candidate : chosen) {
        EXPECT_EQ(votesFor(candidate), 1) << "candidate " << candidate;
    }
    EXPECT_EQ(allVotes(), 3) << "nobody else got a vote";

    // The next start of the client: the same minister is refused with the server's message.
    RunningClient next(db);
    next.launch();
    next.logIn("1001");
    ASSERT_NE(next.alert(), nullptr);
    EXPECT_EQ(next.alert()->title(), VotingLoginController::ballotNotOpenedTitle);
    EXPECT_EQ(next.alert()->message(), "You have already voted in this round.");
    EXPECT_NE(next.topAs<VotingLoginController>(), nullptr);
    EXPECT_EQ(allVotes(), 3);
}

// The device's journal is readable by more people than the ballot box: a whole visit's log holds no key of the
// minister's ballots (which would cast an open one), neither the key of the ballot left by a logout, whose
// deletion is logged, nor that of the ballot cast.
TEST_F(VotingVisit, theLogOfAWholeVisitHoldsNoBallotKey) {
    LogCapture log;
    std::vector<std::string> keys;
    {
        RunningClient client(db, RunningClient::ownDeviceSettings(db));
        client.launch();
        client.logIn("1003");
        ASSERT_NE(client.topAs<CandidateListViewController>(), nullptr);
        keys.push_back(client.session().minister()->ballot_ID().value_or(""));
        client.navigation().navigationBar().leftButton()->click(); // "Logout": nothing ticked, no question
        ASSERT_NE(client.topAs<VotingLoginController>(), nullptr);
        EXPECT_EQ(client.ballots(1003, false), 0) << "the logout deleted the ballot";

        client.logIn("1003");
        auto candidates = client.topAs<CandidateListViewController>();
        ASSERT_NE(candidates, nullptr);
        keys.push_back(client.session().minister()->ballot_ID().value_or(""));
        TableViewWidget* table = candidates->tableView();
        for (int section = 0; section < table->numberOfSections() && table->numberOfRowsInSection(section) > 0;
             ++section) {
            if (!table->cellForRowAtIndexPath({section, 0})->text().value_or("").empty()) {
                voter::tapRow(table, {section, 0});
                break;
            }
        }
        client.navigation().navigationBar().rightButton()->click();
        voter::answerAlert(client.alert(), "Yes");
        auto confirmation = client.topAs<CandidateConfirmationViewController>();
        ASSERT_NE(confirmation, nullptr);
        confirmation->castButton()->click();
        ASSERT_NE(client.topAs<CandidateSubmissionViewController>(), nullptr);
        EXPECT_EQ(client.ballots(1003, true), 1);
    }
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_NE(keys[0], keys[1]);
    bool deletionLogged = false;
    bool submissionLogged = false;
    for (const std::string& line : log.lines()) {
        for (const std::string& key : keys) {
            ASSERT_GE(key.size(), 6u);
            EXPECT_EQ(line.find(key), std::string::npos) << line;
        }
        deletionLogged = deletionLogged || line.find("DELETE FROM vote.ballot") != std::string::npos;
        submissionLogged = submissionLogged || line.find("vote.submit_vote(") != std::string::npos;
    }
    EXPECT_TRUE(deletionLogged && submissionLogged) << "the statements themselves are still logged";
}

} // namespace
