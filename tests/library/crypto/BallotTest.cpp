// Ballots: what the device encrypts verifies; a ballot that chooses a value other than 0 or 1, more candidates
// than the allowance, or carries proofs made for another election, does not. Tracking codes and their chain.

#include "CryptoTestEnvironment.h"
#include "EncryptedBallot.h"
#include "ForgedBallot.h"
#include "TrackingCode.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace jov::crypto;

namespace {

// Round 1 with four candidates, ids 11 to 14; choice vectors index candidates in this order.
RoundManifest fourCandidates(std::uint32_t allowance) {
    return {1, allowance, {{11, "Ada"}, {12, "Brook"}, {13, "Cyrus"}, {14, "Dana"}}};
}

// The election id goes into the base hash with "Board", 3 and 2, so two ids give two base hashes
// under the same key; the allowance defaults to 2.
RoundContext contextFor(const std::string& electionId, const Point& key, std::uint32_t allowance = 2) {
    return makeRoundContext(electionBaseHash({electionId, "Board", 3, 2}), key, fourCandidates(allowance));
}

// secret is declared before key, so its initialiser runs first and key is g raised to that secret.
struct ElectionKey {
    Scalar secret = Scalar::random();
    Point key = Point::mulBase(secret);
};

// EXPECT rather than ASSERT, since the helper returns a value; on failure the empty ballot is
// returned and the test goes on.
EncryptedBallot encrypt(const RoundContext& context, std::vector<std::uint8_t> choices) {
    EncryptedBallot ballot;
    std::string error;
    EXPECT_TRUE(encryptBallot(context, choices, ballot, error)) << error;
    return ballot;
}

// ElGamal decryption in additive notation: β minus secret·α leaves g^m, and m is found by trying 0
// to 7; 99 stands for any other value.
std::uint64_t decryptedValue(const Ciphertext& ct, const Scalar& secret) {
    const Point power = ct.beta - ct.alpha.mul(secret);
    for (std::uint64_t m = 0; m < 8; ++m) {
        if (power == Point::mulBase(Scalar::fromUint(m))) {
            return m;
        }
    }
    return 99;
}

} // namespace

// With 4 candidates and an allowance of 2 there are 6 selections; for {0, 1, 0, 0} the two
// placeholders must decrypt to a total of 1, so everything adds up to 2.
TEST(EncryptedBallot, aBallotWithinTheAllowanceVerifiesAndItsPlaceholdersFillTheAllowance) {
    const ElectionKey k;
    const RoundContext context = contextFor("e1", k.key);
    for (const std::vector<std::uint8_t>& choices :
         std::vector<std::vector<std::uint8_t>>{{0, 0, 0, 0}, {0, 1, 0, 0}, {1, 0, 0, 1}}) {
        const EncryptedBallot ballot = encrypt(context, choices);
        ASSERT_EQ(ballot.selections.size(), 6u) << "4 candidates and 2 placeholders";
        BallotFault fault;
        EXPECT_TRUE(verifyBallot(context, ballot, fault)) << fault.reason;
        std::uint64_t total = 0;
        for (std::size_t i = 0; i < ballot.selections.size(); ++i) {
            const std::uint64_t m = decryptedValue(ballot.selections[i].ciphertext, k.secret);
            // Only the first four selections are candidates; placeholders are checked only through
            // the total.
            if (i < choices.size()) {
                EXPECT_EQ(m, choices[i]) << "candidate " << i;
            }
            total += m;
        }
        EXPECT_EQ(total, 2u) << "selections and placeholders add up to the allowance";
    }
}

// Counts the group operations of each encryption and requires the same three counts for every
// choice pattern.
TEST(EncryptedBallot, theWorkDoneDoesNotDependOnTheChoices) {
    const RoundContext context = contextFor("e1", ElectionKey().key);
    std::vector<std::uint64_t> counts;
    encrypt(context, {0, 0, 0, 0}); // the generator is made once, on first use
    for (const std::vector<std::uint8_t>& choices :
         std::vector<std::vector<std::uint8_t>>{{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 1, 0}, {0, 0, 0, 1}}) {
        const GroupOperationCounts before = groupOperationCounts();
        encrypt(context, choices);
        const GroupOperationCounts after = groupOperationCounts();
        counts.push_back(after.baseMultiplications - before.baseMultiplications);
        counts.push_back(after.multiplications - before.multiplications);
        counts.push_back(after.additions - before.additions);
    }
    // counts holds one triple per ballot (base multiplications, multiplications, additions); i % 3
    // compares each entry with the first ballot's entry of the same kind, e.g. i = 7 is the third
    // ballot's multiplications against counts[1].
    for (std::size_t i = 3; i < counts.size(); ++i) {
        EXPECT_EQ(counts[i], counts[i % 3]) << "a blank, a partial and a full ballot cost the same group operations";
    }
}

// Three ones against an allowance of 2, a choice of 2, and three choices for four candidates are
// each refused with their own message.
TEST(EncryptedBallot, encryptionRefusesWhatNoScreenWouldSend) {
    const RoundContext context = contextFor("e1", ElectionKey().key);
    struct Case {
        std::vector<std::uint8_t> choices;
        const char* why;
    };
    for (const Case& c : std::vector<Case>{{{1, 1, 1, 0}, "more selections than the allowance (2)"},
                                           {{2, 0, 0, 0}, "a choice is neither 0 nor 1"},
                                           {{1, 0, 0}, "the ballot has 3 choices for 4 candidates"}}) {
        EncryptedBallot ballot;
        std::string error;
        EXPECT_FALSE(encryptBallot(context, c.choices, ballot, error));
        EXPECT_EQ(error, c.why);
    }
}

// fault.selection counts from 0 and covers placeholders. In the last case the three ones pass, and
// the sum 1+1+1−1 = 2 matches the allowance, but −1 & 1 is 1, so a 1 proof is made for a
// ciphertext of −1 and it fails at index 4.
TEST(EncryptedBallot, cheatingBallotsFailVerification) {
    const ElectionKey k;
    const RoundContext context = contextFor("e1", k.key);
    struct Case {
        const char* name;
        std::vector<std::int64_t> values; // 4 candidates, then 2 placeholders
        BallotFault::Kind kind;
        std::size_t selection;
    };
    const std::vector<Case> cases = {
        {"a selection of 2 (sum still 2)", {2, 0, 0, 0, 0, 0}, BallotFault::Kind::Selection, 0},
        {"three selections where two are allowed", {1, 1, 1, 0, 0, 0}, BallotFault::Kind::Sum, 0},
        {"two selections and a placeholder too many", {1, 1, 0, 0, 1, 0}, BallotFault::Kind::Sum, 0},
        {"a placeholder of −1 hiding a third selection (sum still 2)",
         {1, 1, 1, 0, -1, 0},
         BallotFault::Kind::Selection,
         4},
    };
    for (const Case& c : cases) {
        BallotFault fault;
        EXPECT_FALSE(verifyBallot(context, forgeBallot(context, c.values), fault)) << c.name;
        EXPECT_EQ(fault.kind, c.kind) << c.name << ": " << fault.reason;
        EXPECT_EQ(fault.selection, c.selection) << c.name;
    }
    // The honest forge of valid values passes: the forging itself is sound, only the values are not.
    BallotFault fault;
    // Two ones, one of them a placeholder, add up to 2 and verify.
    EXPECT_TRUE(verifyBallot(context, forgeBallot(context, {1, 0, 0, 0, 1, 0}), fault)) << fault.reason;
    // Four values leave out the two placeholders, so the ballot has the wrong shape before any
    // proof is checked.
    EXPECT_FALSE(verifyBallot(context, forgeBallot(context, {1, 0, 0, 0}), fault)) << "placeholders missing";
    EXPECT_EQ(fault.kind, BallotFault::Kind::Shape);
}

// Each proof is bound to the election's base hash, the round number and the ballot id: changing
// any one of them, under the same key, makes the honest ballot fail.
TEST(EncryptedBallot, proofsMadeForAnotherElectionRoundOrBallotFail) {
    const ElectionKey k;
    const RoundContext context = contextFor("e1", k.key);
    const EncryptedBallot ballot = encrypt(context, {0, 1, 1, 0});
    BallotFault fault;
    ASSERT_TRUE(verifyBallot(context, ballot, fault));
    EXPECT_FALSE(verifyBallot(contextFor("e2", k.key), ballot, fault)) << "another election";
    RoundManifest round2 = fourCandidates(2);
    round2.round = 2;
    EXPECT_FALSE(verifyBallot(makeRoundContext(context.baseHash, k.key, round2), ballot, fault)) << "another round";
    EncryptedBallot moved = ballot;
    moved.id[0] ^= 1;
    EXPECT_FALSE(verifyBallot(context, moved, fault)) << "another ballot's id";
}

// 1236 bytes: 16 for the id, 4 for the selection count, 192 per selection (a 64-byte ciphertext of
// two group elements and a 128-byte proof of four scalars), and 64 for the sum proof of two
// scalars.
TEST(EncryptedBallot, itsBytesReadBackAsTheSameBallotAndMalformedBytesAreRefused) {
    const RoundContext context = contextFor("e1", ElectionKey().key);
    const EncryptedBallot ballot = encrypt(context, {0, 1, 1, 0});
    const std::vector<std::uint8_t> bytes = ballotBytes(ballot);
    ASSERT_EQ(bytes.size(), 16u + 4u + 6u * 192u + 64u);
    EncryptedBallot back;
    std::string error;
    ASSERT_TRUE(parseBallotBytes(bytes, back, error)) << error;
    // The read-back ballot is compared through its digest and a fresh verification.
    EXPECT_EQ(ballotDigest(context, back), ballotDigest(context, ballot));
    BallotFault fault;
    EXPECT_TRUE(verifyBallot(context, back, fault)) << fault.reason;

    struct Case {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> change;
        const char* error;
    };
    // Setting byte 19 to 0x40 makes the count 0x40000006 = 1073741830, so byte 19 is the count's
    // most significant byte (little-endian). Offset 20+192+32 is the β of the second selection,
    // 20+64 its first proof scalar's start within the first selection, and the last 32 bytes the
    // sum proof's second scalar; 32 bytes of 0xff are neither a canonical point nor a scalar below
    // ℓ.
    const std::vector<Case> cases = {
        {"cut short", [](auto& b) { b.resize(50); }, "a ballot of 50 bytes is too short"},
        {"one byte more", [](auto& b) { b.push_back(0); },
         "a ballot of 1237 bytes cannot hold the 6 selections it announces"},
        {"a count that does not fit", [](auto& b) { b[19] = 0x40; },
         "a ballot of 1236 bytes cannot hold the 1073741830 selections it announces"},
        {"a non-canonical β", [](auto& b) { std::fill(b.begin() + 20 + 192 + 32, b.begin() + 20 + 192 + 64, 0xff); },
         "selection 2 holds a ciphertext that is not two group elements"},
        {"a proof scalar above ℓ", [](auto& b) { std::fill(b.begin() + 20 + 64, b.begin() + 20 + 96, 0xff); },
         "selection 1 holds a proof that is not four scalars"},
        {"a sum proof above ℓ", [](auto& b) { std::fill(b.end() - 32, b.end(), 0xff); },
         "the sum proof is not two scalars"},
    };
    for (const Case& c : cases) {
        // Each case changes a fresh copy of the honest bytes.
        std::vector<std::uint8_t> changed = bytes;
        c.change(changed);
        EXPECT_FALSE(parseBallotBytes(changed, back, error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
}

// Ids are placed by their position in the round, not by the order given: {14, 12} sets positions 3
// and 1, giving {0, 1, 0, 1}.
TEST(EncryptedBallot, choicesForCandidatesMapsIdsToTheRoundsOrder) {
    const RoundManifest round = fourCandidates(2);
    std::vector<std::uint8_t> choices;
    std::string error;
    const std::vector<std::int32_t> chosen = {14, 12};
    ASSERT_TRUE(choicesForCandidates(round, chosen, choices, error)) << error;
    EXPECT_EQ(choices, (std::vector<std::uint8_t>{0, 1, 0, 1}));
    struct Case {
        std::vector<std::int32_t> ids;
        const char* why;
    };
    for (const Case& c : std::vector<Case>{{{11, 99}, "candidate 99 is not in this round"},
                                           {{12, 12}, "a candidate is chosen twice"},
                                           {{11, 12, 13}, "more candidates chosen (3) than the allowance (2)"}}) {
        EXPECT_FALSE(choicesForCandidates(round, c.ids, choices, error));
        EXPECT_EQ(error, c.why);
    }
}

// Four ballots with the same choice still give four digests and four codes. Each code comes from
// the running chain hash, which starts from the round hash, so a code depends on every earlier
// ballot.
TEST(TrackingCodes, areShortReadableAndChained) {
    const RoundContext context = contextFor("e1", ElectionKey().key);
    std::vector<Digest> digests;
    for (int i = 0; i < 4; ++i) {
        digests.push_back(ballotDigest(context, encrypt(context, {1, 0, 0, 0})));
    }
    auto chainOf = [&](const std::vector<Digest>& ds) {
        std::vector<std::string> codes;
        Digest h = chainStart(context.roundHash);
        for (const Digest& d : ds) {
            h = chainNext(h, d);
            codes.push_back(trackingCode(h));
        }
        return codes;
    };
    const std::vector<std::string> codes = chainOf(digests);
    std::set<std::string> distinct(codes.begin(), codes.end());
    EXPECT_EQ(distinct.size(), 4u) << "one choice, four codes";
    // A code is 19 characters in groups of four with a dash after the fourth, never uses I, L, O
    // or U, and is already in its normalised form.
    for (const std::string& code : codes) {
        ASSERT_EQ(code.size(), 19u);
        EXPECT_EQ(code.find_first_of("ILOU"), std::string::npos) << code;
        EXPECT_EQ(code[4], '-');
        EXPECT_EQ(normaliseTrackingCode(code), code);
    }
    // Ballot 2 is left out: the first code stays, and the later ones change because their chain no
    // longer includes its digest.
    std::vector<Digest> dropped = {digests[0], digests[2], digests[3]};
    const std::vector<std::string> after = chainOf(dropped);
    EXPECT_EQ(after[0], codes[0]);
    EXPECT_NE(after[1], codes[2]) << "dropping ballot 2 changes every later code";
    EXPECT_NE(after[2], codes[3]);
}

TEST(TrackingCodes, typedFormsAreReadAsThePrintedOne) {
    struct Case {
        const char* typed;
        const char* read;
    };
    for (const Case& c : std::vector<Case>{{"7kq2-m9xd-4htb-0rwe", "7KQ2-M9XD-4HTB-0RWE"},
                                           {"7KQ2 M9XD 4HTB ORWE", "7KQ2-M9XD-4HTB-0RWE"},
                                           {"7KQ2M9XD4HTBIRWE", "7KQ2-M9XD-4HTB-1RWE"},
                                           {"7KQ2-M9XD-4HTB", ""},
                                           {"7KQ2-M9XD-4HTB-0RWU", ""},
                                           {"7KQ2-M9XD-4HTB-0RW!", ""}}) {
        EXPECT_EQ(normaliseTrackingCode(c.typed), c.read) << c.typed;
    }
}
