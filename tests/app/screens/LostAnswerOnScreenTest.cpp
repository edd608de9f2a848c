// What the voter is shown when an answer is lost on the way back (the statement committed, then the
// connection dropped): the truth. The session resets and resends, the server makes the resend safe, and the
// real screens, offscreen, show a counted vote as counted and a refused one as refused, visit after visit; and
// no log line, the client's or the server's, holds a password or a ballot's choices.
#include "CandidateScreensFixture.h"

#include "RecordingRelay.h"
#include "SecretsAudit.h"
#include "VeltoPGUtils.h"

using namespace screens_test;

namespace {

struct ScreenLoss {
    const char* name;
    const char* marker; // the statement whose answer is lost
};

void PrintTo(const ScreenLoss& c, std::ostream* os) {
    *os << c.name;
}

class RelayedScreensTest : public CandidateScreensTest {
protected:
    // Through a relay on the path in clear to the server's own socket, which can read the statements.
    std::shared_ptr<VeltoPGConnectionSettings> sessionSettings() override {
        auto settings = CandidateScreensTest::sessionSettings();
        settings->setHostname(std::string("127.0.0.1"));
        settings->setPort(std::to_string(relay.port()));
        settings->setSslmode(std::string("disable"));
        audit.addSecret(settings->password().value_or(""));
        return settings;
    }

    // One visit: log in as `fileNumber`, tick five candidates (the screen moves to confirmation by itself),
    // and cast. Returns the candidates' IDs on the ballot.
    std::vector<std::int32_t> castFiveAs(const std::string& fileNumber) {
        auto selection = logInAndShowCandidates(fileNumber);
        tick(*selection, 5);
        auto confirmation = selection->candidateConfirmationViewController();
        EXPECT_EQ(top(), confirmation);
        std::vector<std::int32_t> ids;
        audit.addChoices(VeltoPGUtils::integerArrayForSQLFromNSArray(confirmation->selectedCandidates()->IDs()));
        for (const auto& [key, rows] : confirmation->selectedCandidates()->list()) {
            for (const auto& row : rows) {
                ids.push_back(row->ID());
            }
        }
        tap(confirmation->castButton());
        return ids;
    }
    int castBallots() const {
        return std::stoi(superValue("SELECT count(*) FROM vote.ballot_record WHERE ballot_cast"));
    }
    int totalVotes() const { return std::stoi(superValue("SELECT coalesce(sum(votes), 0) FROM vote.candidate_tally")); }

    SecretsAudit audit; // every log line of the visits: no password, no ballot's choices
    RecordingRelay relay{"127.0.0.1", RecordingRelay::Target{{}, 0, PgTestCluster::shared().serverSocket()}};
};

class LostAnswerOnScreenTest : public RelayedScreensTest, public ::testing::WithParamInterface<ScreenLoss> {};

INSTANTIATE_TEST_SUITE_P(Statements, LostAnswerOnScreenTest,
                         ::testing::Values(ScreenLoss{"Submission", "submit_vote"},
                                           ScreenLoss{"EligibilityCheck", "can_minister_login_to_vote"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(LostAnswerOnScreenTest, aVoteWhoseAnswerWasLostIsShownAsCountedAndCountsOnce) {
    constexpr int visits = 5;
    for (int visit = 0; visit < visits; ++visit) {
        SCOPED_TRACE("visit " + std::to_string(visit + 1));
        ASSERT_TRUE(session->connect()); // the vote complete screen closed the previous visit's connection
        relay.loseAnswerTo(GetParam().marker);
        LogCapture log;
        const auto ids = castFiveAs(std::to_string(1001 + visit));
        EXPECT_EQ(relay.answersLost(), visit + 1);
        EXPECT_EQ(visibleAlert(), nullptr) << "no alert: the vote counted";
        EXPECT_TRUE(log.contains("Submission Success"));
        EXPECT_FALSE(log.contains("Voting Failed"));
        auto complete = std::dynamic_pointer_cast<CandidateSubmissionViewController>(top());
        ASSERT_NE(complete, nullptr) << "the vote complete screen";
        EXPECT_EQ(castBallots(), visit + 1);
        EXPECT_EQ(totalVotes(), 5 * (visit + 1));
        for (std::int32_t id : ids) {
            EXPECT_GE(votesFor(id), 1) << "candidate " << id;
        }
        navigation->popToRootViewControllerAnimated(false);
    }
    audit.check();
}

// A refused ballot whose deletion lost its answer: the voter is shown the refusal, the deletion is resent and
// done once, and nothing is counted.
TEST_F(RelayedScreensTest, aRefusedBallotWhoseDeletionLostItsAnswerIsShownAsRefused) {
    auto selection = logInAndShowCandidates();
    tick(*selection, 5);
    auto confirmation = selection->candidateConfirmationViewController();
    ASSERT_EQ(top(), confirmation);
    audit.addChoices(VeltoPGUtils::integerArrayForSQLFromNSArray(confirmation->selectedCandidates()->IDs()));
    db.superQuery("UPDATE vote.voting_session SET voting_open = false WHERE is_current");
    relay.loseAnswerTo("DELETE FROM vote.ballot");
    LogCapture log;
    tap(confirmation->castButton());
    EXPECT_EQ(relay.answersLost(), 1);
    EXPECT_EQ(top(), login);
    auto alert = visibleAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "Error");
    EXPECT_EQ(alert->message(), "Voting is closed.");
    EXPECT_FALSE(log.contains("Submission Success"));
    EXPECT_EQ(ballotState(), "none") << "the resent deletion deleted the ballot";
    EXPECT_EQ(totalVotes(), 0);
    audit.check();
}

} // namespace
