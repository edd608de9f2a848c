#pragma once

#include "Point.h"
#include "Sodium.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace jov::crypto {

// What identifies an encrypted election: its id and title, and the trustees' number n and threshold k.
struct ElectionManifest {
    std::string electionId;
    std::string title;
    std::uint32_t trustees = 0;
    std::uint32_t threshold = 0;
};

// The election's base hash: Transcript("jov/election") over the manifest's fields in order. Every step of the key
// ceremony is bound to it.
Digest electionBaseHash(const ElectionManifest& manifest);

struct RoundCandidate {
    std::int32_t id = 0;
    std::string name;
};

// One round of voting: its number, the allowance (how many candidates a ballot may name) and its candidates in
// the order the ballot's ciphertexts follow.
struct RoundManifest {
    std::uint32_t round = 0;
    std::uint32_t allowance = 0;
    std::vector<RoundCandidate> candidates;
};

// What every ballot of a round is bound to. roundHash = Transcript("jov/round") over the base hash, the election
// public key, the round number, the allowance and each candidate's id and name; every Fiat–Shamir challenge of a
// ballot starts from it, so a proof made for another election, key or round fails here.
struct RoundContext {
    Digest baseHash{};
    Point publicKey;
    RoundManifest round;
    Digest roundHash{};

    // A ballot holds one selection per candidate, then `allowance` placeholders.
    std::size_t selectionCount() const { return round.candidates.size() + round.allowance; }
};

RoundContext makeRoundContext(const Digest& baseHash, const Point& publicKey, const RoundManifest& round);

// The context as bytes, for a server to keep beside the round and hand to the ballot check:
//   base hash (32) ‖ public key (32) ‖ u32le round ‖ u32le allowance ‖ u32le n ‖
//   n × (i32le candidate id ‖ u32le name length ‖ name in UTF-8)
std::vector<std::uint8_t> roundContextBytes(const RoundContext& context);
// Reads it back and recomputes the round hash from what it holds. False (with a reason) for bytes of another
// shape or a public key that is not a group element.
bool parseRoundContextBytes(std::span<const std::uint8_t> bytes, RoundContext& out, std::string& error);

} // namespace jov::crypto
