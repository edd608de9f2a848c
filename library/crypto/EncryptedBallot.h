#pragma once

#include "EqualityProof.h"
#include "RoundContext.h"
#include "ZeroOrOneProof.h"

#include <array>
#include <span>
#include <string>
#include <vector>

namespace jov::crypto {

// A ballot's own random identifier, made on the device with the ballot. It names no minister and no device; it
// binds every proof of the ballot, so a proof cannot be moved to another ballot.
using BallotId = std::array<std::uint8_t, 16>;

struct EncryptedSelection {
    Ciphertext ciphertext;
    ZeroOrOneProof proof;
};

// An encrypted ballot: one selection per candidate of the round, in the round's order, then `allowance`
// placeholder selections; each selection 0 or 1 with its proof; and a proof that all of them together encrypt
// exactly the allowance. So the candidates' selections add up to at most the allowance, and the placeholders
// (never decrypted) take up the rest.
struct EncryptedBallot {
    BallotId id{};
    std::vector<EncryptedSelection> selections;
    EqualityProof sumProof;
};

// The 0/1 choice per candidate of the round, in its order, from the ids a minister chose. False (with a reason)
// for an id not in the round, an id named twice, or more ids than the allowance. Each candidate's bit is found by
// comparing it with every chosen id by masks, not by a look-up that branches on the choice.
bool choicesForCandidates(const RoundManifest& round, std::span<const std::int32_t> chosenIds,
                          std::vector<std::uint8_t>& choices, std::string& error);

// Encrypts a ballot: `choices` holds one 0/1 per candidate of the round. False (with a reason) when the number of
// choices is not the number of candidates, a choice is not 0 or 1, or more than the allowance are 1. The nonces
// live in wiped scalars and are gone when this returns.
bool encryptBallot(const RoundContext& context, std::span<const std::uint8_t> choices, EncryptedBallot& out,
                   std::string& error);

// Where a ballot fails its check.
struct BallotFault {
    enum class Kind { Shape, Selection, Sum };
    Kind kind = Kind::Shape;
    std::size_t selection = 0; // for Kind::Selection: the index (candidates first, then placeholders)
    std::string reason;        // a sentence naming the part that fails
};

// Checks every proof of the ballot against the round. True when all hold; otherwise the first fault.
bool verifyBallot(const RoundContext& context, const EncryptedBallot& ballot, BallotFault& fault);

// The binding of the selection proof at `index` (the device and the verifier build it alike), and of the sum proof.
Transcript selectionBinding(const RoundContext& context, const BallotId& id, std::size_t index);
Transcript sumBinding(const RoundContext& context, const BallotId& id);

// The ballot's digest: Transcript("jov/ballot") over the round hash, the id, every ciphertext and proof, and the
// sum proof. The tracking code chain is made of these.
Digest ballotDigest(const RoundContext& context, const EncryptedBallot& ballot);

// The ballot as bytes, the form a device hands on (to the server, as one bytea):
//   id (16) ‖ u32le selection count n ‖ n × (α ‖ β ‖ c0 ‖ c1 ‖ z0 ‖ z1) ‖ sum challenge ‖ sum response
// every element and scalar in its 32-byte encoding: 16 + 4 + 192·n + 64 bytes.
std::vector<std::uint8_t> ballotBytes(const EncryptedBallot& ballot);
// Reads it back. False (with a reason) for a length that does not match its count, or a group element or scalar
// that is not a canonical encoding; nothing is allocated beyond what the bytes themselves hold.
bool parseBallotBytes(std::span<const std::uint8_t> bytes, EncryptedBallot& out, std::string& error);

} // namespace jov::crypto
