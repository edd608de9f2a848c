// The device that did the work loses the answer: its statement committed, then the connection dropped
// before the answer arrived. The session resets and resends it once, and the server makes the resend
// safe: a resent submission is told "t" with one vote counted, a resent eligibility check lets the
// minister go on to vote once, a resent deletion deletes nothing more and lets the minister vote once.
// Each kind of loss is tried many times, with another minister and other choices each time, and no log line of
// the client or the server holds a password or a ballot's choices.
#include "LogCapture.h"
#include "RelayedDevice.h"
#include "SecretsAudit.h"
#include "VotingDevices.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <thread>

namespace {

class LostAnswerTest : public ::testing::TestWithParam<bool> {
protected:
    LostAnswerTest() : m_device(GetParam() ? deviceSettings(m_db, addDevice(m_db, "answer")) : m_db.clientSettings()) {
        EXPECT_TRUE(m_device.logIn("1001"));
    }

    TestDatabase m_db{/*withDemo=*/true};
    RoundOnServer m_round{m_db};
    RelayedDevice m_device;
};

INSTANTIATE_TEST_SUITE_P(Logins, LostAnswerTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "OwnRole" : "SharedRole"; });

TEST_P(LostAnswerTest, aResentSubmissionIsToldItCountedAndCountsOnce) {
    OptString error;
    ASSERT_TRUE(m_device.minister->canVote(error)) << error.value_or("");
    auto confirmation = m_device.choose({2, 4});
    LogCapture log;
    m_device.relay.loseAnswerTo("submit_vote");
    EXPECT_TRUE(m_device.minister->submitVoteForCandidates(confirmation, error)) << error.value_or("");
    EXPECT_EQ(error, "");
    EXPECT_EQ(m_device.relay.answersLost(), 1);
    EXPECT_TRUE(log.contains("Debug: Reset successful."));
    EXPECT_EQ(m_device.delegate.fatalDisconnects, 0);
    m_round.expectOneVoteFor(*m_device.minister->id(), m_device.chosen);
}

TEST_P(LostAnswerTest, aResentEligibilityCheckLetsTheMinisterVoteOnce) {
    OptString error;
    m_device.relay.loseAnswerTo("can_minister_login_to_vote");
    ASSERT_TRUE(m_device.minister->canVote(error)) << error.value_or("");
    EXPECT_EQ(m_device.relay.answersLost(), 1);
    auto confirmation = m_device.choose({2, 4});
    EXPECT_TRUE(m_device.minister->submitVoteForCandidates(confirmation, error)) << error.value_or("");
    m_round.expectOneVoteFor(*m_device.minister->id(), m_device.chosen);
    EXPECT_EQ(m_round.ballots(*m_device.minister->id()), 1);
}

// The network resets the connection (a TCP reset) while the device is idle, then again before the submission:
// each time the next statement finds the connection lost, the session resets and sends it once more, and
// nothing is done twice.
TEST_P(LostAnswerTest, aResetConnectionIsReopenedAndTheStatementRunsOnce) {
    OptString error;
    LogCapture log;
    m_device.relay.resetConnections();
    ASSERT_TRUE(m_device.minister->canVote(error)) << error.value_or("");
    EXPECT_TRUE(log.contains("Debug: Disconnect detected. Attempting to reset."));
    EXPECT_TRUE(log.contains("Debug: Reset successful."));
    EXPECT_EQ(m_round.ballots(*m_device.minister->id()), 1);
    auto confirmation = m_device.choose({2, 4});
    m_device.relay.resetConnections();
    EXPECT_TRUE(m_device.minister->submitVoteForCandidates(confirmation, error)) << error.value_or("");
    EXPECT_EQ(m_device.delegate.fatalDisconnects, 0);
    EXPECT_EQ(m_device.relay.answersLost(), 0);
    EXPECT_EQ(m_device.relay.captures().size(), 3u) << "the first connection and two reopened ones";
    m_round.expectOneVoteFor(*m_device.minister->id(), m_device.chosen);
}

// --- Many trials of each kind of loss, on a device with its own role (whose deletions delete).

struct LossCase {
    const char* name;
    const char* marker; // the statement whose answer is lost
    // One visit with the loss armed before `marker` is sent; checks what the device was told and what the
    // server holds, for the minister `id`.
    std::function<void(RelayedDevice&, const RoundOnServer&, std::mt19937&)> visit;
};

void PrintTo(const LossCase& c, std::ostream* os) {
    *os << c.name;
}

// How many trials of each kind: 100 unless the environment asks for fewer (a short run).
int trials() {
    const char* text = std::getenv("JOV_LOST_ANSWER_TRIALS");
    return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : 100;
}

void voteOnce(RelayedDevice& device, const RoundOnServer& round, std::mt19937& random) {
    OptString error;
    auto confirmation = device.choose(RelayedDevice::someSections(random));
    EXPECT_TRUE(device.minister->submitVoteForCandidates(confirmation, error)) << error.value_or("");
    EXPECT_EQ(error, "");
    round.expectOneVoteFor(*device.minister->id(), device.chosen);
}

const LossCase kLossCases[] = {
    {"Submission", "submit_vote",
     [](RelayedDevice& device, const RoundOnServer& round, std::mt19937& random) {
         OptString error;
         ASSERT_TRUE(device.minister->canVote(error)) << error.value_or("");
         device.relay.loseAnswerTo("submit_vote");
         voteOnce(device, round, random);
     }},
    {"EligibilityCheck", "can_minister_login_to_vote",
     [](RelayedDevice& device, const RoundOnServer& round, std::mt19937& random) {
         OptString error;
         device.relay.loseAnswerTo("can_minister_login_to_vote");
         ASSERT_TRUE(device.minister->canVote(error)) << error.value_or("");
         EXPECT_EQ(round.ballots(*device.minister->id()), 1);
         voteOnce(device, round, random);
     }},
    {"Deletion", "DELETE FROM vote.ballot",
     [](RelayedDevice& device, const RoundOnServer& round, std::mt19937& random) {
         OptString error;
         ASSERT_TRUE(device.minister->canVote(error)) << error.value_or("");
         device.relay.loseAnswerTo("DELETE FROM vote.ballot");
         device.minister->deleteBallot();
         EXPECT_EQ(round.ballots(*device.minister->id()), 0) << "the deletion was done once";
         EXPECT_EQ(round.totalVotes(), 0);
         // The minister comes back and votes, once.
         ASSERT_TRUE(device.minister->canVote(error)) << error.value_or("");
         voteOnce(device, round, random);
     }},
};

class LostAnswerTrials : public ::testing::TestWithParam<LossCase> {};

INSTANTIATE_TEST_SUITE_P(Kinds, LostAnswerTrials, ::testing::ValuesIn(kLossCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(LostAnswerTrials, everyLostAnswerIsResentAndCountsOnceAndNoLogHoldsASecret) {
    TestDatabase db{/*withDemo=*/true};
    RoundOnServer round(db);
    SecretsAudit audit;
    const DeviceRole role = addDevice(db, "trials");
    audit.addSecret(role.password);
    audit.addSecret(PgTestCluster::shared().clientPassword());
    RelayedDevice device(deviceSettings(db, role));
    std::mt19937 random(12); // the same draws each run, so a failing trial can be run again
    const int count = trials();
    for (int trial = 0; trial < count && !HasFatalFailure(); ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial + 1));
        round.clear();
        const int lostBefore = device.relay.answersLost();
        ASSERT_TRUE(device.logIn(std::to_string(1001 + trial % 25)));
        GetParam().visit(device, round, random);
        audit.addChoices(device.sentChoices);
        EXPECT_EQ(device.relay.answersLost(), lostBefore + 1) << "the answer to " << GetParam().marker << " was lost";
        EXPECT_EQ(device.delegate.fatalDisconnects, 0);
        EXPECT_TRUE(device.delegate.sqlErrors.empty());
    }
    RecordProperty("trials", count);
    std::cout << GetParam().name << ": " << count << " trials, " << device.relay.answersLost()
              << " answers lost, each resent and counted once\n";
    audit.check();
    EXPECT_GT(audit.linesRead(), static_cast<std::size_t>(count)) << "the logs were read";
}

// --- A backend ended in the middle of a submission (pg_terminate_backend, as an operator or a crash does)

// The submission waits on a lock the test holds, and its backend is ended while it waits: nothing was counted,
// the session resets and resends, and the vote counts once. The server logs the ended statement; that line
// must not give the ballot's choices away.
TEST(TerminatedMidSubmission, theResentSubmissionCountsOnceAndTheLogsHoldNoChoice) {
    TestDatabase db{/*withDemo=*/true};
    RoundOnServer round(db);
    SecretsAudit audit;
    auto settings = db.clientSettings();
    audit.addSecret(*settings->password());
    RelayedDevice device(settings);
    ASSERT_TRUE(device.logIn("1001"));
    OptString error;
    ASSERT_TRUE(device.minister->canVote(error)) << error.value_or("");
    auto confirmation = device.choose({1, 3, 5});
    audit.addChoices(device.sentChoices);

    std::unique_ptr<PGconn, decltype(&PQfinish)> holder(PQconnectdb(db.superConnInfo().c_str()), &PQfinish);
    std::string sqlError;
    ASSERT_TRUE(PgTestCluster::query(holder.get(), "BEGIN", sqlError)) << sqlError;
    ASSERT_TRUE(
        PgTestCluster::query(holder.get(), "SELECT 1 FROM vote.voting_session WHERE is_current FOR UPDATE", sqlError))
        << sqlError;
    bool accepted = false;
    std::thread submitting([&] { accepted = device.minister->submitVoteForCandidates(confirmation, error); });
    // Until the submission waits on the lock (within the client roles' lock timeout, 10 s).
    bool waiting = false;
    for (int i = 0; i < 150 && !waiting; ++i) {
        // (The client roles' statements are not shown in pg_stat_activity; their lock waits are in pg_locks.)
        waiting = round.value("SELECT count(*) FROM pg_locks WHERE NOT granted") == "1";
        if (!waiting) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    EXPECT_TRUE(waiting) << "the submission never waited on the lock";
    EXPECT_GE(db.terminateBackends(), 2); // the waiting submission, and the lock's holder with it
    submitting.join();
    EXPECT_TRUE(accepted) << error.value_or("");
    EXPECT_EQ(device.delegate.fatalDisconnects, 0);
    round.expectOneVoteFor(*device.minister->id(), device.chosen);
    EXPECT_NE(audit.serverLog().find("terminating connection due to administrator command"), std::string::npos);
    audit.check();
}

// With check-in codes the resent code entry finds its code used: the minister is sent to the desk, and the new
// code takes over the ballot the lost entry opened, so there is still one ballot.
TEST_P(LostAnswerTest, aResentCodeEntryIsSentToTheDeskAndTheNewCodeTakesOverTheBallot) {
    for (const char* step : {"close_voting(1)", "set_check_in(1, true)", "open_voting(1)"}) {
        m_db.superQuery(std::string("SELECT vote_admin.") + step);
    }
    OptString error;
    bool tryAgain = true;
    m_device.relay.loseAnswerTo("log_in_with_check_in_code");
    EXPECT_FALSE(m_device.minister->canVoteWithCheckInCode(m_round.value("SELECT code FROM vote_admin.check_in(1001)"),
                                                           error, tryAgain));
    EXPECT_EQ(m_device.relay.answersLost(), 1);
    EXPECT_EQ(error, "You have not checked in for this vote. Please see an official.");
    EXPECT_FALSE(tryAgain);
    const std::string ballots =
        "SELECT count(*) FROM vote.ballot_record WHERE minister_id = " + *m_device.minister->id();
    EXPECT_EQ(m_round.value(ballots), "1") << "the lost entry opened the ballot";

    ASSERT_TRUE(m_device.minister->canVoteWithCheckInCode(m_round.value("SELECT code FROM vote_admin.check_in(1001)"),
                                                          error, tryAgain))
        << error.value_or("");
    auto confirmation = m_device.choose({2, 4});
    EXPECT_TRUE(m_device.minister->submitVoteForCandidates(confirmation, error)) << error.value_or("");
    m_round.expectOneVoteFor(*m_device.minister->id(), m_device.chosen);
    EXPECT_EQ(m_round.value(ballots), "1");
}

} // namespace
