#pragma once

#include "EncryptedBallot.h"
#include "KeyCeremony.h"
#include "Tally.h"

#include <cstdint>
#include <string>
#include <vector>

namespace jov::record {

using namespace jov::crypto;

// The public record of an encrypted election, as `jov-admin publish` writes it and `jov-verify` reads it. It
// holds nothing secret and nothing that names a voter: no minister, device, time or ballot key, only what the
// proofs need. docs/verifiability.md describes its JSON form (record.json).

// A trustee's public part: its box key (for the ceremony), its coefficient commitments with their proofs, its
// verification key Y_i (also computable from all commitments) and its proof that it holds the key share.
struct TrusteeRecord {
    std::uint32_t trustee = 0;
    std::string name;
    BoxPublicKey boxPublicKey{};
    TrusteeCommitments commitments;
    Point verificationKey;
    SchnorrProof keyShareProof;
};

// A ballot as published: its tracking code and the encrypted ballot (never who cast it).
struct RecordedBallot {
    std::string trackingCode;
    EncryptedBallot ballot;
};

struct CandidateTotal {
    std::int32_t candidate = 0;
    std::uint64_t votes = 0;
};

// One round: its manifest, its ballots in the order they were cast (the tracking-code chain's order), and once
// closed, the closing statement (ballot count, last chain value); once tallied, the aggregate of the candidates'
// ciphertexts, the trustees' partial decryptions and the totals.
struct RoundRecord {
    RoundManifest manifest;
    std::vector<RecordedBallot> ballots;
    bool closed = false;
    std::uint64_t ballotCount = 0;
    Digest lastChainValue{};
    bool tallied = false;
    std::vector<Ciphertext> aggregate;
    std::vector<PartialDecryption> decryptions;
    std::vector<CandidateTotal> totals;
};

struct ElectionRecord {
    ElectionManifest manifest;
    Digest baseHash{};
    std::vector<TrusteeRecord> trustees;
    Point publicKey;
    std::vector<RoundRecord> rounds;
};

// The context every ballot of the round is bound to.
RoundContext roundContext(const ElectionRecord& record, const RoundRecord& round);

// Appends a cast ballot to an open round: its tracking code continues the round's chain. Returns the code.
std::string appendBallot(const RoundContext& context, RoundRecord& round, const EncryptedBallot& ballot);

// Closes the round (no ballot after this) and computes the aggregate the trustees decrypt.
void closeRound(const RoundContext& context, RoundRecord& round);

// What the trustees' partial decryptions of a closed round are bound to (see jov::crypto::tallyHash).
Digest roundTallyHash(const RoundContext& context, const RoundRecord& round);

// Records the trustees' partial decryptions and the totals they combine to. False with a reason when they do
// not combine (fewer than the threshold, or shares that give no total within 0..ballot count).
bool finishTally(const ElectionRecord& record, RoundRecord& round, const std::vector<PartialDecryption>& partials,
                 std::string& error);

} // namespace jov::record
