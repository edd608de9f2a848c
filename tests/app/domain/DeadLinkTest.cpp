// A dead link: the network between the device and the server goes silent, nothing closed, nothing answered,
// as when a cable is cut or the server's machine is switched off. The device must not wait for ever: within
// its link timeout (libpq's keepalives and tcp_user_timeout, set by the voting client) the statement fails,
// the reset fails and the session tells its delegate, so the voter sees the connection error. The ballot is
// safe either way: a ballot the server never saw is not counted and the minister may vote again later; one
// it counted before the link died stays counted once, and the minister is told so at the next login.
//
// The device runs on a thread of its own inside a private network (PrivateNetwork), whose loopback the test
// takes down: the segments vanish at the packet level, which no relay in user space can do.
#include "PrivateNetwork.h"
#include "RelayedDevice.h"
#include "SecretsAudit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <iostream>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Where the link dies.
enum class Cut {
    BeforeTheBallotIsSent, // the submission goes into the dead link: the server never sees it
    AfterTheServerCounted, // the server counts the ballot, then its answer and everything after vanish
};

struct DeadLinkCase {
    const char* name;
    Cut cut;
};

void PrintTo(const DeadLinkCase& c, std::ostream* os) {
    *os << c.name;
}

class DeadLinkTest : public ::testing::TestWithParam<DeadLinkCase> {};

INSTANTIATE_TEST_SUITE_P(Cuts, DeadLinkTest,
                         ::testing::Values(DeadLinkCase{"BeforeTheBallotIsSent", Cut::BeforeTheBallotIsSent},
                                           DeadLinkCase{"AfterTheServerCounted", Cut::AfterTheServerCounted}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(DeadLinkTest, theDeviceGivesUpWithinItsLinkTimeAndTheBallotIsSafe) {
    // Far above what the link timeout and one failed reconnection take (a bound on hanging, not a speed
    // check): without the link settings the operating system would wait many minutes.
    const auto bound = std::chrono::seconds(3 * (JOVVotingSession::linkTimeoutSeconds + 15));
    TestDatabase db{/*withDemo=*/true};
    RoundOnServer round(db);
    auto settings = db.clientSettings();
    SecretsAudit audit;
    audit.addSecret(*settings->password());

    struct Watched {
        PrivateNetwork* network = nullptr;
        RelayedDevice* device = nullptr;
    };
    std::promise<std::string> ready; // empty text: the device stands in its network; else why not
    std::promise<Watched> cutting;   // the dead link is about to meet the submission
    std::promise<void> submitted;    // the submission came back
    std::promise<void> watched;      // the test has stopped watching the submission
    auto watchedDone = watched.get_future();
    bool accepted = true;
    OptString error;
    Clock::duration took{};

    std::thread deviceThread([&] {
        PrivateNetwork network;
        if (!network.available()) {
            ready.set_value(network.why());
            return;
        }
        ready.set_value({});
        RelayedDevice device(settings);
        OptString refusal;
        ASSERT_TRUE(device.logIn("1001"));
        ASSERT_TRUE(device.minister->canVote(refusal)) << refusal.value_or("");
        auto confirmation = device.choose({2, 4});
        audit.addChoices(device.sentChoices);
        if (GetParam().cut == Cut::BeforeTheBallotIsSent) {
            device.relay.setSilent(true); // the relay swallows what still reaches it, and the network drops the rest
            network.cut();
        } else {
            device.relay.loseAnswerTo("submit_vote", RecordingRelay::AfterLoss::GoSilent, [&] { network.cut(); });
        }
        cutting.set_value({&network, &device});
        const auto start = Clock::now();
        accepted = device.minister->submitVoteForCandidates(confirmation, error);
        took = Clock::now() - start;
        submitted.set_value();
        watchedDone.wait();

        EXPECT_EQ(device.delegate.fatalDisconnects, 1) << "the delegate (the alert) hears of the lost connection";
        EXPECT_FALSE(device.session->isConnected());
        // The link comes back; the minister logs in again and learns the truth.
        network.restore();
        device.relay.setSilent(false);
        ASSERT_TRUE(device.logIn("1001")) << device.session->connectionError().value_or("");
        const bool mayVote = device.minister->canVote(refusal);
        if (GetParam().cut == Cut::BeforeTheBallotIsSent) {
            EXPECT_TRUE(mayVote) << refusal.value_or("");
            EXPECT_EQ(round.totalVotes(), 0);
            auto again = device.choose({2, 4});
            EXPECT_TRUE(device.minister->submitVoteForCandidates(again, refusal)) << refusal.value_or("");
        } else {
            EXPECT_FALSE(mayVote);
            EXPECT_EQ(refusal, "You have already voted in this round.");
        }
        round.expectOneVoteFor(*device.minister->id(), device.chosen);
    });

    const std::string unavailable = ready.get_future().get();
    if (!unavailable.empty()) {
        deviceThread.join();
        GTEST_SKIP() << "no private network for the dead link: " << unavailable;
    }
    auto cuttingFuture = cutting.get_future();
    auto submittedFuture = submitted.get_future();
    if (cuttingFuture.wait_for(std::chrono::seconds(60)) == std::future_status::ready) {
        const Watched watch = cuttingFuture.get();
        if (submittedFuture.wait_for(bound) != std::future_status::ready) {
            ADD_FAILURE() << "the device still waits for the server after " << bound.count() << " s";
            // Free it: the link back, then a reset it will hear.
            watch.network->restore();
            watch.device->relay.resetConnections();
            submittedFuture.wait();
        }
        watched.set_value();
        EXPECT_FALSE(accepted);
        EXPECT_EQ(error.value_or(""), "") << "no word from the server: the screen says the vote is not confirmed";
        const double seconds = std::chrono::duration<double>(took).count();
        RecordProperty("seconds_to_give_up", std::to_string(seconds));
        std::cout << GetParam().name << ": the device gave up after " << seconds << " s (bound " << bound.count()
                  << " s)\n";
    } else {
        watched.set_value();
    }
    deviceThread.join();
    audit.check();
}

} // namespace
