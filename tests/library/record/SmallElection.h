/*
 * Builds one complete encrypted election in memory by calling the jov::crypto and jov::record
 * steps in the order the parties would. Trustees get box key pairs, and each deals shares sealed
 * to the others under the base hash. Each trustee combines what it receives into its key share,
 * and the election public key comes from the commitments alone. One round of four candidates is
 * then encrypted ballot by ballot, closed, partially decrypted by the chosen trustees and finished
 * into `record`. `expectedTotals` is summed from the plaintext choices alongside, so tests can
 * compare the decrypted totals against it.
 */
#pragma once

#include "ElectionRecord.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A whole small encrypted election, run as the parties would: three trustees hold a key 2 of 3 (none the whole
// key), ballots are encrypted and appended in order, the round is closed, two trustees decrypt. Its record is
// what a publication holds.
struct SmallElection {
    jov::record::ElectionRecord record;
    std::vector<jov::crypto::Scalar> keyShares; // x_1..x_3: the trustees' secrets, never in the record
    // One total per candidate, in manifest order, summed from the plaintext choices so the
    // decrypted tally can be checked against it.
    std::vector<std::uint64_t> expectedTotals;

    // `ballots`: per ballot, the chosen candidate ids; `decrypting`: which trustees decrypt (numbers 1..3).
    SmallElection(const std::vector<std::vector<std::int32_t>>& ballots, std::vector<std::uint32_t> decrypting = {1, 3},
                  std::string electionId = "board-2026") {
        using namespace jov::crypto;
        using namespace jov::record;
        // Failures here are recorded with EXPECT, and construction carries on.
        EXPECT_TRUE(initialiseCrypto());
        record.manifest = {std::move(electionId), "Board of Ministers 2026", 3, 2};
        // The base hash is derived from the manifest. Dealing, opening shares and the key-share
        // proofs all take it as input, so it must exist before them.
        record.baseHash = electionBaseHash(record.manifest);
        // Only the public halves go to dealShares, so each share can be sealed to its recipient.
        // The private halves stay here to open them.
        std::vector<BoxKeyPair> boxes(3);
        std::vector<BoxPublicKey> published;
        for (BoxKeyPair& b : boxes) {
            b = makeBoxKeyPair();
            published.push_back(b.publicKey);
        }
        std::vector<Dealing> dealings(3);
        std::vector<TrusteeCommitments> commitments;
        for (std::uint32_t j = 1; j <= 3; ++j) {
            std::string error;
            // Trustee j deals with threshold 2.
            EXPECT_TRUE(dealShares(record.baseHash, j, 2, published, dealings[j - 1], error)) << error;
            commitments.push_back(dealings[j - 1].commitments);
        }
        // Trustee i keeps its own share from its own dealing. It also keeps each sealed share
        // addressed to it that both opens and checks against the dealer's commitments. That makes
        // one share per dealer, 3 in all.
        for (std::uint32_t i = 1; i <= 3; ++i) {
            std::vector<Scalar> received;
            for (const Dealing& d : dealings) {
                if (d.commitments.trustee == i) {
                    received.push_back(d.ownShare);
                }
                for (const SealedShare& s : d.shares) {
                    Scalar share;
                    if (s.to == i && openShare(record.baseHash, s, boxes[i - 1], share) &&
                        verifyShare(d.commitments, i, share)) {
                        received.push_back(share);
                    }
                }
            }
            EXPECT_EQ(received.size(), 3u);
            keyShares.push_back(combineShares(received));
            // The verification key is computed from the public commitments. The proof binds it to
            // the secret key share just combined.
            const Point y = verificationKey(commitments, i);
            record.trustees.push_back({i, "Trustee " + std::to_string(i), published[i - 1], commitments[i - 1], y,
                                       proveKeyShare(record.baseHash, i, y, keyShares.back())});
        }
        // The public key is derived from the commitments, never from the key shares.
        record.publicKey = electionPublicKey(commitments);

        RoundRecord round;
        round.manifest = {1, 2, {{11, "Ada Mensah"}, {12, "Brook <b>Lee</b>"}, {13, "Cyrus Noor"}, {14, "Dana Ito"}}};
        const RoundContext context = makeRoundContext(record.baseHash, record.publicKey, round.manifest);
        // One zero per candidate, so with four candidates the indices 0 to 3 line up with the
        // choice vector.
        expectedTotals.assign(round.manifest.candidates.size(), 0);
        for (const std::vector<std::int32_t>& chosen : ballots) {
            std::vector<std::uint8_t> choices;
            std::string error;
            // The chosen ids become one entry per candidate position. For {11, 14}, the totals at
            // positions 0 and 3 grow by one each.
            EXPECT_TRUE(choicesForCandidates(round.manifest, chosen, choices, error)) << error;
            EncryptedBallot ballot;
            EXPECT_TRUE(encryptBallot(context, choices, ballot, error)) << error;
            appendBallot(context, round, ballot);
            for (std::size_t c = 0; c < choices.size(); ++c) {
                expectedTotals[c] += choices[c];
            }
        }
        // The round must be closed before its tally hash is taken and before its aggregate is
        // decrypted.
        closeRound(context, round);
        const Digest hash = roundTallyHash(context, round);
        std::vector<PartialDecryption> partials;
        for (std::uint32_t t : decrypting) {
            // Trustee numbers run from 1, hence keyShares[t - 1]. The default {1, 3} uses two of
            // the three trustees.
            partials.push_back(partialDecrypt(hash, t, keyShares[t - 1], round.aggregate));
        }
        std::string error;
        // finishTally takes the partial decryptions and completes the round. Only afterwards is
        // the round moved into the record.
        EXPECT_TRUE(finishTally(record, round, partials, error)) << error;
        record.rounds.push_back(std::move(round));
    }
};

// Eight ballots: a full one, partial ones, a blank one.
inline std::vector<std::vector<std::int32_t>> eightBallots() {
    // The ballots choose 11 four times, 12 three times, 13 three times and 14 twice. The empty
    // vector is the blank ballot.
    return {{11, 12}, {13}, {11, 14}, {}, {12, 13}, {11}, {14, 11}, {13, 12}};
}
