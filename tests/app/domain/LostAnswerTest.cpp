// The device that did the work loses the answer: its statement committed, then the connection dropped
// before the answer arrived. The session resets and resends it once, and the server makes the resend
// safe: a resent submission is told "t" with one vote counted, a resent eligibility check lets the
// minister go on to vote once. Tried with the shared client role and with a device's own role.
#include "CandidateList.h"
#include "DomainTestSupport.h"
#include "Minister.h"
#include "RecordingRelay.h"
#include "VotingDevices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace {

class LostAnswerTest : public ::testing::TestWithParam<bool> {
protected:
    LostAnswerTest() {
        // A path in clear to the server's own socket, so that the relay can read the statements.
        m_relay = std::make_unique<RecordingRelay>(
            "127.0.0.1", RecordingRelay::Target{{}, 0, PgTestCluster::shared().serverSocket()});
        auto settings = GetParam() ? deviceSettings(m_db, addDevice(m_db, "answer")) : m_db.clientSettings();
        settings->setHostname(std::string("127.0.0.1"));
        settings->setPort(std::to_string(m_relay->port()));
        settings->setSslmode(std::string("disable"));
        m_session = std::make_unique<JOVVotingSession>(settings);
        m_session->setDelegate(&m_delegate);
        EXPECT_TRUE(m_session->connect()) << m_session->connectionError().value_or("");
        m_minister = m_session->minister();
        EXPECT_TRUE(m_minister->lookupMinisterwithPin("1001"));
    }

    // Two candidates chosen on the minister's list, as the confirmation screen would submit them.
    std::shared_ptr<CandidateList> twoChosen() {
        auto candidates = VeltoSessionBasedObject::create<CandidateList>(m_session.get());
        candidates->loadCandidates();
        candidates->setMaxCandidatesAllowed(5);
        candidates->selectRowAtIndexPath({2, 0}, nullptr);
        candidates->selectRowAtIndexPath({4, 0}, nullptr);
        for (const auto& row : candidates->selectedRows()) {
            m_chosen.push_back(std::to_string(row->ID()));
        }
        return candidates->selectedCandidates();
    }
    std::string value(const std::string& sql) { return m_db.superQuery(sql).at(0).begin()->second; }
    void expectOneVoteForTheChosen() {
        EXPECT_EQ(
            value("SELECT count(*) FROM vote.ballot_record WHERE ballot_cast AND minister_id = " + *m_minister->id()),
            "1");
        EXPECT_EQ(value("SELECT sum(votes) FROM vote.candidate_tally"), std::to_string(m_chosen.size()));
        for (const auto& id : m_chosen) {
            EXPECT_EQ(value("SELECT votes FROM vote.candidate_tally WHERE candidate_id = " + id), "1") << id;
        }
    }

    TestDatabase m_db{/*withDemo=*/true};
    std::unique_ptr<RecordingRelay> m_relay;
    RecordingSessionDelegate m_delegate;
    std::unique_ptr<JOVVotingSession> m_session;
    std::shared_ptr<Minister> m_minister;
    std::vector<std::string> m_chosen;
};

INSTANTIATE_TEST_SUITE_P(Logins, LostAnswerTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "OwnRole" : "SharedRole"; });

TEST_P(LostAnswerTest, aResentSubmissionIsToldItCountedAndCountsOnce) {
    OptString error;
    ASSERT_TRUE(m_minister->canVote(error)) << error.value_or("");
    auto confirmation = twoChosen();
    LogCapture log;
    m_relay->loseAnswerTo("submit_vote");
    EXPECT_TRUE(m_minister->submitVoteForCandidates(confirmation, error)) << error.value_or("");
    EXPECT_EQ(error, "");
    EXPECT_EQ(m_relay->answersLost(), 1);
    EXPECT_TRUE(log.contains("Debug: Reset successful."));
    EXPECT_EQ(m_delegate.fatalDisconnects, 0);
    expectOneVoteForTheChosen();
}

TEST_P(LostAnswerTest, aResentEligibilityCheckLetsTheMinisterVoteOnce) {
    OptString error;
    m_relay->loseAnswerTo("can_minister_login_to_vote");
    ASSERT_TRUE(m_minister->canVote(error)) << error.value_or("");
    EXPECT_EQ(m_relay->answersLost(), 1);
    auto confirmation = twoChosen();
    EXPECT_TRUE(m_minister->submitVoteForCandidates(confirmation, error)) << error.value_or("");
    expectOneVoteForTheChosen();
    EXPECT_EQ(value("SELECT count(*) FROM vote.ballot_record WHERE minister_id = " + *m_minister->id()), "1");
}

// With check-in codes the resent code entry finds its code used: the minister is sent to the desk, and the new
// code takes over the ballot the lost entry opened, so there is still one ballot.
TEST_P(LostAnswerTest, aResentCodeEntryIsSentToTheDeskAndTheNewCodeTakesOverTheBallot) {
    for (const char* step : {"close_voting(1)", "set_check_in(1, true)", "open_voting(1)"}) {
        m_db.superQuery(std::string("SELECT vote_admin.") + step);
    }
    OptString error;
    bool tryAgain = true;
    m_relay->loseAnswerTo("log_in_with_check_in_code");
    EXPECT_FALSE(
        m_minister->canVoteWithCheckInCode(value("SELECT code FROM vote_admin.check_in(1001)"), error, tryAgain));
    EXPECT_EQ(m_relay->answersLost(), 1);
    EXPECT_EQ(error, "You have not checked in for this vote. Please see an official.");
    EXPECT_FALSE(tryAgain);
    const std::string ballots = "SELECT count(*) FROM vote.ballot_record WHERE minister_id = " + *m_minister->id();
    EXPECT_EQ(value(ballots), "1") << "the lost entry opened the ballot";

    ASSERT_TRUE(
        m_minister->canVoteWithCheckInCode(value("SELECT code FROM vote_admin.check_in(1001)"), error, tryAgain))
        << error.value_or("");
    auto confirmation = twoChosen();
    EXPECT_TRUE(m_minister->submitVoteForCandidates(confirmation, error)) << error.value_or("");
    expectOneVoteForTheChosen();
    EXPECT_EQ(value(ballots), "1");
}

} // namespace
