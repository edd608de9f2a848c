/*
 * Checks what each client operation answers when the database server stops partway through a
 * visit. Six Device objects each hold their own connected session and recording delegate, and
 * while the server is up each gets as far as its operation needs: a looked-up minister, an opened
 * ballot, a chosen candidate. Inside the ServerStopped scope each operation runs once; the test
 * checks the empty or unchanged answer it gives, one fatal disconnect and no SQL error per
 * delegate, and no executed statement in the log. After the scope, the stored ballots show that
 * neither the submission nor the deletion reached the server.
 */
#include "CandidateList.h"
#include "DomainTestSupport.h"
#include "Minister.h"
#include "VotingDevices.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// One device's session in the middle of a visit, with its own delegate.
struct Device {
    // The delegate is declared before the session, so it already exists when its address is handed
    // over here and before connect runs any statement.
    explicit Device(const TestDatabase& db) : session(db.clientSettings()) {
        session.setDelegate(&delegate);
        EXPECT_TRUE(session.connect()) << session.connectionError().value_or("");
    }
    RecordingSessionDelegate delegate;
    JOVVotingSession session;
};

// The server goes away mid-visit: every operation's statement finds the connection lost, the one reset
// fails, the device's delegate hears sessionFatallyDisconnected, and the operation answers as without rows.
TEST(LostServer, eachOperationGivesItsRefusalAndTheDelegateHearsOfIt) {
    // One device per operation, so each delegate's fatal-disconnect count can be required to be
    // exactly one.
    DemoElection election;
    Device reading(election.db), lookingUp(election.db), checking(election.db), submitting(election.db),
        deleting(election.db), loading(election.db);

    // Each device gets as far into its visit as its operation needs while the server is up.
    auto lookupMinister = lookingUp.session.minister();
    ASSERT_TRUE(lookupMinister->lookupMinisterwithPin("1001"));
    const OptString lookedUpId = lookupMinister->id();

    auto checkMinister = checking.session.minister();
    ASSERT_TRUE(checkMinister->lookupMinisterwithPin("1002"));
    // A stale key, so the failed check below can be seen to clear it to nullopt rather than leave
    // it.
    checkMinister->setBallot_ID("earlier");

    auto submitMinister = submitting.session.minister();
    ASSERT_TRUE(submitMinister->lookupMinisterwithPin("1003"));
    OptString error;
    ASSERT_TRUE(submitMinister->canVote(error));
    const std::string submitBallot = *submitMinister->ballot_ID();
    auto candidates = VeltoSessionBasedObject::create<CandidateList>(&submitting.session);
    candidates->loadCandidates();
    candidates->setMaxCandidatesAllowed(5);
    // With a limit of five, selecting this one row gives a one-candidate confirmation to submit
    // once the server is gone.
    candidates->selectRowAtIndexPath({1, 0}, nullptr);
    auto confirmation = candidates->selectedCandidates();

    auto deleteMinister = deleting.session.minister();
    ASSERT_TRUE(deleteMinister->lookupMinisterwithPin("1004"));
    ASSERT_TRUE(deleteMinister->canVote(error));
    const std::string deleteBallot = *deleteMinister->ballot_ID();

    {
        LogCapture log;
        // For the life of this scope the operations below find the connection lost; the log
        // captured here is checked for the failed reset.
        ServerStopped stopped;

        VotingSessionData data = reading.session.votingSessionData();
        EXPECT_FALSE(data.votingOpen());
        EXPECT_EQ(data.totalAllowed(), 0);
        EXPECT_EQ(data.roundNumber(), 0);
        EXPECT_EQ(data.committeeName(), std::nullopt);

        // A failed lookup keeps the minister found earlier: the id and name still belong to file
        // number 1001.
        EXPECT_FALSE(lookupMinister->lookupMinisterwithPin("1005"));
        EXPECT_EQ(lookupMinister->id(), lookedUpId);
        EXPECT_EQ(lookupMinister->name(), "Aisha Bello");

        // Preset so the test shows the failure writes nullopt into the error rather than leaving
        // it untouched.
        error = "earlier";
        EXPECT_FALSE(checkMinister->canVote(error));
        EXPECT_EQ(checkMinister->ballot_ID(), std::nullopt);
        EXPECT_EQ(error, std::nullopt);

        error = "earlier";
        EXPECT_FALSE(submitMinister->submitVoteForCandidates(confirmation, error));
        EXPECT_EQ(error, std::nullopt);

        deleteMinister->deleteBallot();
        // The deletion never reached the server, and the key it used is kept.
        EXPECT_EQ(deleteMinister->ballot_ID(), deleteBallot);

        auto emptyList = VeltoSessionBasedObject::create<CandidateList>(&loading.session);
        emptyList->loadCandidates();
        EXPECT_EQ(emptyList->rowCount(), 0);
        EXPECT_TRUE(emptyList->list().empty());
        EXPECT_EQ(emptyList->selectionCount(), 0);

        // Each session reports its own single fatal disconnect and ends disconnected, whichever
        // operation it ran.
        for (Device* device : {&reading, &lookingUp, &checking, &submitting, &deleting, &loading}) {
            EXPECT_EQ(device->delegate.fatalDisconnects, 1);
            EXPECT_TRUE(device->delegate.sqlErrors.empty());
            EXPECT_FALSE(device->session.isConnected());
        }
        EXPECT_TRUE(log.contains("Reset failed."));
        EXPECT_TRUE(executedStatements(log).empty());
    }

    // Back up: neither the submission nor the deletion reached the server.
    EXPECT_EQ(election.superValue("SELECT ballot_cast FROM " + storedBallot(submitBallot)), "f");
    // A count of 1 means the ballot row the deletion aimed at is still stored.
    EXPECT_EQ(election.superValue("SELECT count(*) FROM " + storedBallot(deleteBallot)), "1");
}

} // namespace
