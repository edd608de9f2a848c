// What someone listening on the voting network reads of a whole vote made through the domain layer: with the
// device's verified TLS, nothing of the ballot; in clear (a path only tests have: a relay into the server's
// private socket, past the rule that turns clear connections away) all of it, so the check can see what it
// looks for.
#include "CandidateList.h"
#include "DomainTestSupport.h"
#include "Minister.h"
#include "VeltoPGUtils.h"
#include "WireCheck.h"

#include <gtest/gtest.h>

#include <string>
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

    const auto secrets = wire::ballotSecrets("1001", minister->name().value_or(""), minister->ballot_ID().value_or(""),
                                             VeltoPGUtils::integerArrayForSQLFromNSArray(ballot->IDs()));
    wire::expectReadableOnlyInClear(relay, tls, secrets);
}

INSTANTIATE_TEST_SUITE_P(Domain, VoteOnTheWire, wire::paths, wire::pathName);

} // namespace
