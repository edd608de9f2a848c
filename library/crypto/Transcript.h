#pragma once

#include "Point.h"
#include "Scalar.h"
#include "Sodium.h"

#include <cstdint>
#include <span>
#include <string_view>

#include <sodium.h>

namespace jov::crypto {

// The one way this library hashes: BLAKE2b (crypto_generichash) over a sequence of labelled items, opened by a
// domain name so that no two purposes can ever produce the same input. Byte layout, for anyone re-implementing it:
//   item(label, value) = u32le(len(label)) ‖ label ‖ u64le(len(value)) ‖ value
//   input = item("domain", domain) ‖ item(label₁, value₁) ‖ …
// Integers are added as their 8-byte little-endian form, points and scalars as their 32-byte encodings.
// challenge() is the unkeyed 64-byte BLAKE2b of the input reduced mod ℓ (a Fiat–Shamir challenge); digest() is the
// 32-byte BLAKE2b of that 64-byte output (the state is opened for 64 bytes). A Transcript is a value: copying it forks
// the hash, which is how a caller binds a proof to its context (election, round, ballot) and the proof adds its own
// statement.
class Transcript {
public:
    explicit Transcript(std::string_view domain);

    Transcript& add(std::string_view label, std::span<const std::uint8_t> value);
    Transcript& add(std::string_view label, const Point& p) { return add(label, std::span(p.bytes())); }
    Transcript& add(std::string_view label, const Scalar& s) { return add(label, std::span(s.bytes())); }
    Transcript& add(std::string_view label, const Digest& d) { return add(label, std::span(d)); }
    Transcript& addNumber(std::string_view label, std::uint64_t value);
    Transcript& addText(std::string_view label, std::string_view text);

    Scalar challenge() const;
    Digest digest() const;

private:
    void absorb(std::span<const std::uint8_t> bytes);
    crypto_generichash_state m_state;
};

} // namespace jov::crypto
