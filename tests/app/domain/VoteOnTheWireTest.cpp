// What someone listening on the voting network reads of a whole vote made through the domain layer: with the
// device's verified TLS, nothing of the ballot; in clear (a path only tests have: a relay into the server's
// private socket, past the rule that turns clear connections away) all of it, so the check can see what it
// looks for.
#include "CandidateList.h"
#include "DomainTestSupport.h"
#include "Minister.h"
#include "WireCheck.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

class VoteOnTheWire : public ::testing::TestWithParam<wire::Path> {};

TEST_P(VoteOnTheWire, showsTheFileNumberNameBallotKeyAndChoicesOnlyWithoutTls) {
    const bool tls = GetParam().tls;
    TestDatabase db(/*withDemo=*/true);
    RecordingRelay relay("127.0.0.1", wire::serverTarget(tls));
    auto settings = db.clientSettings();
    settings->setPort(std::to_string(relay.port()));
    if (!tls) {
        settings->setSslmode("disable");
    }
    RecordingSessionDelegate delegate;
    JOVVotingSession session(settings);
    session.setDelegate(&delegate);

    // The whole vote: connect, look the minister up, open a ballot, load the candidates, cast three votes.
    ASSERT_TRUE(session.connect()) << session.connectionError().value_or("");
    const std::int32_t allowed = session.votingSessionData().totalAllowed();
    auto minister = session.minister();
    ASSERT_TRUE(minister->lookupMinisterwithPin("1001"));
    OptString error;
    ASSERT_TRUE(minister->canVote(error)) << error.value_or("");
    auto candidates = VeltoSessionBasedObject::create<CandidateList>(&session);
    candidates->loadCandidates();
    candidates->setMaxCandidatesAllowed(allowed);
    for (IndexPath path : {IndexPath{0, 0}, IndexPath{1, 1}, IndexPath{3, 0}}) {
        candidates->selectRowAtIndexPath(path, nullptr);
    }
    auto ballot = candidates->selectedCandidates();
    ASSERT_TRUE(minister->submitVoteForCandidates(ballot, error)) << error.value_or("");
    session.disconnect();
    EXPECT_EQ(delegate.sqlErrors, std::vector<std::string>{});
    EXPECT_EQ(db.superQuery("SELECT sum(votes) AS n FROM vote.candidate_tally").at(0).at("n"), "3");

    const auto secrets =
        wire::ballotSecrets("1001", minister->name().value_or(""), minister->ballot_ID().value_or(""), ballot->IDs());
    wire::expectReadableOnlyInClear(relay, tls, secrets);
}

INSTANTIATE_TEST_SUITE_P(Domain, VoteOnTheWire, wire::paths, wire::pathName);

// The lengths of the TLS records a client sent on one connection, after the request for TLS that opens it.
std::vector<std::size_t> tlsRecordLengths(const std::string& fromClient) {
    std::vector<std::size_t> lengths;
    std::size_t at = 8;
    while (at + 5 <= fromClient.size()) {
        const auto byte = [&](std::size_t i) {
            return static_cast<std::size_t>(static_cast<unsigned char>(fromClient[i]));
        };
        const std::size_t length = byte(at + 3) << 8 | byte(at + 4);
        lengths.push_back(length);
        at += 5 + length;
    }
    return lengths;
}

// A listener on the voting network counts the records of a device's TLS connection and their lengths. Visits
// that choose 1 to the allowance's number of candidates send records of the very same lengths, the
// submission's included: nothing on the wire tells how many candidates a minister chose.
TEST(VoteOnTheWireLength, submissionsOfEveryNumberOfChoicesLookAlike) {
    TestDatabase db(/*withDemo=*/true);
    RecordingRelay relay("127.0.0.1", wire::serverTarget(/*tls=*/true));
    auto settings = db.clientSettings();
    settings->setPort(std::to_string(relay.port()));
    std::int32_t allowed = 0;
    for (std::int32_t chosen = 1; chosen == 1 || chosen <= allowed; ++chosen) {
        RecordingSessionDelegate delegate;
        JOVVotingSession session(settings);
        session.setDelegate(&delegate);
        ASSERT_TRUE(session.connect()) << session.connectionError().value_or("");
        allowed = session.votingSessionData().totalAllowed();
        ASSERT_GE(allowed, 2);
        auto minister = session.minister();
        ASSERT_TRUE(minister->lookupMinisterwithPin(std::to_string(1000 + chosen)));
        OptString error;
        ASSERT_TRUE(minister->canVote(error)) << error.value_or("");
        auto candidates = VeltoSessionBasedObject::create<CandidateList>(&session);
        candidates->loadCandidates();
        candidates->setMaxCandidatesAllowed(allowed);
        for (std::int32_t row = 0; row < chosen; ++row) {
            candidates->selectRowAtIndexPath(IndexPath{row, 0}, nullptr);
        }
        ASSERT_EQ(candidates->selectionCount(), chosen);
        ASSERT_TRUE(minister->submitVoteForCandidates(candidates->selectedCandidates(), error)) << error.value_or("");
        session.disconnect();
        EXPECT_EQ(delegate.sqlErrors, std::vector<std::string>{});
    }
    // The relay copies the last connection's closing records on its own thread: a bounded wait for them.
    auto captures = relay.captures();
    const std::size_t records = tlsRecordLengths(captures.front().fromClient).size();
    for (int i = 0; i < 500 && tlsRecordLengths(captures.back().fromClient).size() < records; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        captures = relay.captures();
    }
    ASSERT_EQ(captures.size(), static_cast<std::size_t>(allowed));
    const std::vector<std::size_t> first = tlsRecordLengths(captures.front().fromClient);
    EXPECT_GE(first.size(), 8u) << "handshake, login and the visit's statements";
    for (std::size_t visit = 1; visit < captures.size(); ++visit) {
        EXPECT_TRUE(RecordingRelay::startsTls(captures[visit]));
        EXPECT_EQ(tlsRecordLengths(captures[visit].fromClient), first) << visit + 1 << " candidates chosen";
    }
}

} // namespace
