#pragma once

#include "Scalar.h"

#include <array>
#include <cstdint>
#include <span>

namespace jov::crypto {

// How many group operations this thread has done, so that a benchmark can run a bare libsodium loop of the same
// size. Counting costs one increment per operation.
struct GroupOperationCounts {
    std::uint64_t baseMultiplications = 0; // crypto_scalarmult_ristretto255_base
    std::uint64_t multiplications = 0;     // crypto_scalarmult_ristretto255
    std::uint64_t additions = 0;           // crypto_core_ristretto255_add / _sub
};
GroupOperationCounts& groupOperationCounts();

// An element of ristretto255 in its canonical 32-byte encoding. A Point is always a valid element: the only ways
// to make one are the group operations below and fromBytes, which checks the encoding. The identity is the
// all-zero encoding. Group law written additively here; in the scheme's notation g^a·h^b is a*G + b*H.
class Point {
public:
    static constexpr std::size_t kBytes = 32;
    using Bytes = std::array<std::uint8_t, kBytes>;

    Point() = default; // the identity
    static Point identity() { return Point(); }
    static const Point& generator(); // the ristretto255 base point g
    static bool fromBytes(std::span<const std::uint8_t> bytes, Point& out);
    // The one-way map of 64 uniform bytes to the group (crypto_core_ristretto255_from_hash).
    static Point fromHash(std::span<const std::uint8_t, 64> wide);
    // `whenZero` if choice is 0, `whenOne` if it is 1; a mask, never a branch.
    static Point select(std::uint8_t choice, const Point& whenZero, const Point& whenOne);

    // g^s, and this^s. Constant time in s; a zero scalar gives the identity.
    static Point mulBase(const Scalar& s);
    Point mul(const Scalar& s) const;

    Point operator+(const Point& o) const;
    Point operator-(const Point& o) const;

    const Bytes& bytes() const { return m_bytes; }
    bool isIdentity() const;
    bool operator==(const Point& o) const;

private:
    Bytes m_bytes{};
};

} // namespace jov::crypto
