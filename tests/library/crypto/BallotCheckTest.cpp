// The ballot check for C callers: what verifyBallot accepts it accepts with the same digest and chain, what it
// refuses it refuses with the reason, and bytes that are not a context or a ballot are refused, never crash.

#include "BallotCheck.h"
#include "CryptoTestEnvironment.h"
#include "ForgedBallot.h"
#include "TrackingCode.h"

#include <gtest/gtest.h>

using namespace jov::crypto;

namespace {

// The secret is static, so every call builds the same public key and the same round context; the
// manifest is round 2 with an allowance of 1 over three candidates, ids 21 to 23, one name holding
// a non-ASCII letter.
RoundContext context() {
    static const Scalar secret = Scalar::random();
    return makeRoundContext(electionBaseHash({"e1", "Board", 3, 2}), Point::mulBase(secret),
                            {2, 1, {{21, "Ama"}, {22, "Bo Élan"}, {23, "Cem"}}});
}

// ok holds what jov_check_ballot returned (1 accepted, 0 refused), digest the bytes it wrote
// through its digest pointer, and why the reason text copied out of the C buffer.
struct Answer {
    int ok = 0;
    Digest digest{};
    std::string why;
};

// Hands the C entry point raw pointers and lengths and a 200-byte reason buffer, then reads that
// buffer back as a NUL-terminated string whatever the result.
Answer check(const std::vector<std::uint8_t>& contextBytes, const std::vector<std::uint8_t>& ballotBytes) {
    Answer a;
    char why[200];
    a.ok = jov_check_ballot(contextBytes.data(), contextBytes.size(), ballotBytes.data(), ballotBytes.size(),
                            a.digest.data(), why, sizeof why);
    a.why = why;
    return a;
}

} // namespace

// The same honest ballot is checked through the C entry point and through the C++ functions, and
// each result must match: the digest, the chain's first link from the round hash, and the next
// link with its printed code.
TEST(BallotCheck, acceptsAnHonestBallotWithItsDigestAndChain) {
    const RoundContext round = context();
    const std::vector<std::uint8_t> contextBytes = roundContextBytes(round);
    RoundContext back;
    std::string error;
    ASSERT_TRUE(parseRoundContextBytes(contextBytes, back, error)) << error;
    EXPECT_EQ(back.roundHash, round.roundHash);

    EncryptedBallot ballot;
    const std::vector<std::uint8_t> choices = {0, 0, 1};
    ASSERT_TRUE(encryptBallot(round, choices, ballot, error)) << error;
    const Answer a = check(contextBytes, ballotBytes(ballot));
    EXPECT_EQ(a.ok, 1) << a.why;
    EXPECT_EQ(a.digest, ballotDigest(round, ballot));

    Digest start{};
    ASSERT_EQ(jov_chain_start(contextBytes.data(), contextBytes.size(), start.data()), 1);
    EXPECT_EQ(start, chainStart(round.roundHash));
    Digest next{};
    // Room for the 19 characters of a tracking code and its terminating NUL.
    char code[20];
    jov_chain_next(start.data(), a.digest.data(), next.data(), code);
    EXPECT_EQ(next, chainNext(start, a.digest));
    EXPECT_EQ(std::string(code), trackingCode(next));
}

TEST(BallotCheck, refusesWithTheReason) {
    const RoundContext round = context();
    const std::vector<std::uint8_t> contextBytes = roundContextBytes(round);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> context;
        std::vector<std::uint8_t> ballot;
        const char* why;
    };
    // One byte fewer and one byte more than a well-formed context; each must give its own reason.
    const std::vector<std::uint8_t> cut(contextBytes.begin(), contextBytes.end() - 1);
    std::vector<std::uint8_t> longer = contextBytes;
    longer.push_back(0);
    // Three candidates and one placeholder, since the allowance is 1; only candidate 22 is chosen,
    // so the values add up to 1 and the ballot verifies.
    const std::vector<std::uint8_t> honest = ballotBytes(forgeBallot(round, {0, 1, 0, 0}));
    // Reasons number selections from 1 and name the candidate. A value of 2 has lowest bit 0, so
    // its proof is made for 0 and fails at selection 1. Two ones pass their own proofs but add up
    // to 2 against an allowance of 1. A context for round 3 changes what the proofs are bound to,
    // so the first selection fails.
    const std::vector<Case> cases = {
        {"a selection of 2", contextBytes, ballotBytes(forgeBallot(round, {2, 0, 0, 0})),
         "ballot refused: selection 1 (candidate 21): its proof that it encrypts 0 or 1 does not hold"},
        {"two selections where one is allowed", contextBytes, ballotBytes(forgeBallot(round, {1, 1, 0, 0})),
         "ballot refused: its proof that the selections add up to the allowance (1) does not hold"},
        {"a ballot for another round's context",
         roundContextBytes(makeRoundContext(round.baseHash, round.publicKey, {3, 1, round.round.candidates})), honest,
         "ballot refused: selection 1 (candidate 21): its proof that it encrypts 0 or 1 does not hold"},
        {"a context cut short", cut, honest, "the round's context is cut short"},
        {"a context with more", longer, honest, "the round's context has bytes after its last candidate"},
        {"no ballot", contextBytes, {}, "a ballot of 0 bytes is too short"},
    };
    // The honest ballot must pass first, so each refusal below comes from its own change.
    ASSERT_EQ(check(contextBytes, honest).ok, 1) << check(contextBytes, honest).why;
    for (const Case& c : cases) {
        const Answer a = check(c.context, c.ballot);
        EXPECT_EQ(a.ok, 0) << c.name;
        EXPECT_EQ(a.why, c.why) << c.name;
    }
    // An 8-byte buffer holds the first 7 characters of "a ballot of 0 bytes is too short" and the
    // NUL.
    char tiny[8];
    const std::vector<std::uint8_t> none;
    Digest digest{};
    EXPECT_EQ(
        jov_check_ballot(contextBytes.data(), contextBytes.size(), none.data(), 0, digest.data(), tiny, sizeof tiny),
        0);
    EXPECT_STREQ(tiny, "a ballo") << "the reason is cut to the buffer and NUL-terminated";
}
