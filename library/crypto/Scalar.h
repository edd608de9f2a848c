#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace jov::crypto {

// An integer modulo ℓ, the prime order of ristretto255, in its canonical 32-byte little-endian form. Many
// scalars are secrets (nonces, key shares, selections), so every scalar is wiped with sodium_memzero when it is
// destroyed or overwritten; arithmetic and comparison are libsodium's constant-time operations.
class Scalar {
public:
    static constexpr std::size_t kBytes = 32;
    using Bytes = std::array<std::uint8_t, kBytes>;

    Scalar() = default; // zero
    ~Scalar();
    Scalar(const Scalar& other);
    Scalar& operator=(const Scalar& other);

    static Scalar random();                  // uniform, from libsodium's generator
    static Scalar fromUint(std::uint64_t v); // v mod ℓ
    // A 64-byte hash output reduced mod ℓ (crypto_core_ristretto255_scalar_reduce).
    static Scalar fromWide(std::span<const std::uint8_t, 64> wide);
    // Only a canonical encoding (a value below ℓ) is accepted: one scalar, one encoding.
    static bool fromBytes(std::span<const std::uint8_t> bytes, Scalar& out);
    // A secret choice bit b ∈ {0,1} as the scalar b, without a branch on b.
    static Scalar fromBit(std::uint8_t bit);
    // `whenZero` if choice is 0, `whenOne` if it is 1; a mask, never a branch (choice must be 0 or 1).
    static Scalar select(std::uint8_t choice, const Scalar& whenZero, const Scalar& whenOne);

    const Bytes& bytes() const { return m_bytes; }

    Scalar operator+(const Scalar& o) const;
    Scalar operator-(const Scalar& o) const;
    Scalar operator*(const Scalar& o) const;
    Scalar operator-() const;
    // The inverse mod ℓ; false for zero.
    bool invert(Scalar& out) const;

    bool operator==(const Scalar& o) const; // constant time
    bool isZero() const;

private:
    Bytes m_bytes{};
};

} // namespace jov::crypto
