#pragma once

#include "Sodium.h"

#include <string>
#include <string_view>

namespace jov::crypto {

// The tracking codes of a round form a chain: each ballot's chain value hashes the one before it with the
// ballot's digest, so dropping, inserting or reordering a ballot changes every code after it.
//   h₀ = Transcript("jov/chain-start") + round hash
//   hᵢ = Transcript("jov/chain") + hᵢ₋₁ + ballot digestᵢ
// The tracking code is the first 80 bits of hᵢ in 16 characters of the alphabet 0-9 A-Z without I, L, O, U,
// grouped by four ("7KQ2-M9XD-4HTB-0RWE"). It is a digest of ciphertexts and proofs only, so it tells nothing of
// the choices.
Digest chainStart(const Digest& roundHash);
Digest chainNext(const Digest& previous, const Digest& ballotDigest);
std::string trackingCode(const Digest& chainValue);

// A code as a person may type it, in its printed form: case, spaces and dashes ignored, O read as 0 and I or L as
// 1. Empty when it cannot be a tracking code (wrong length or a character outside the alphabet).
std::string normaliseTrackingCode(std::string_view typed);

} // namespace jov::crypto
