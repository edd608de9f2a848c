/*
 * Wraps libsodium's ristretto255 scalar arithmetic, with each result built in a fresh Scalar and
 * every Scalar's bytes wiped when it is destroyed.
 */
#include "Scalar.h"

#include "ConstantTime.h"

#include <sodium.h>

#include <cstring>

namespace jov::crypto {

Scalar::~Scalar() {
    sodium_memzero(m_bytes.data(), m_bytes.size());
}

// Copy and assignment are spelled out because the destructor is user-declared; they copy the 32
// bytes and nothing else.
Scalar::Scalar(const Scalar& other) : m_bytes(other.m_bytes) {}

Scalar& Scalar::operator=(const Scalar& other) {
    m_bytes = other.m_bytes;
    return *this;
}

Scalar Scalar::random() {
    Scalar s;
    crypto_core_ristretto255_scalar_random(s.m_bytes.data());
    return s;
}

Scalar Scalar::fromUint(std::uint64_t v) {
    // v goes into the low 8 bytes of a zeroed 64-byte buffer; since v < 2^64 < ℓ the reduction
    // leaves it unchanged, so fromUint(5) is the scalar 5.
    unsigned char wide[64] = {};
    for (int i = 0; i < 8; ++i) {
        wide[i] = static_cast<unsigned char>(v >> (8 * i));
    }
    Scalar s;
    crypto_core_ristretto255_scalar_reduce(s.m_bytes.data(), wide);
    return s;
}

Scalar Scalar::fromWide(std::span<const std::uint8_t, 64> wide) {
    Scalar s;
    crypto_core_ristretto255_scalar_reduce(s.m_bytes.data(), wide.data());
    return s;
}

bool Scalar::fromBytes(std::span<const std::uint8_t> bytes, Scalar& out) {
    if (bytes.size() != kBytes) {
        return false;
    }
    // libsodium 1.0.18 has no public canonical check: reduce the value and see that it stays as it was.
    unsigned char wide[64] = {};
    // Zero-padded to 64 bytes for the reduce call; a value of ℓ or more comes back smaller, so ℓ
    // itself reduces to 0, differs from its input and is refused.
    std::memcpy(wide, bytes.data(), kBytes);
    Scalar reduced;
    crypto_core_ristretto255_scalar_reduce(reduced.m_bytes.data(), wide);
    // The copy may hold a secret, so it is wiped at once.
    sodium_memzero(wide, sizeof wide);
    if (sodium_memcmp(reduced.m_bytes.data(), bytes.data(), kBytes) != 0) {
        return false;
    }
    // out is written only once the encoding is known to be canonical.
    out = reduced;
    return true;
}

Scalar Scalar::fromBit(std::uint8_t bit) {
    Scalar s;
    // Only the low bit is kept, so 2 gives zero and 3 gives one.
    s.m_bytes[0] = static_cast<std::uint8_t>(bit & 1u);
    return s;
}

Scalar Scalar::select(std::uint8_t choice, const Scalar& whenZero, const Scalar& whenOne) {
    Scalar s;
    s.m_bytes = constantTimeSelect(choice, whenZero.m_bytes, whenOne.m_bytes);
    return s;
}

Scalar Scalar::operator+(const Scalar& o) const {
    Scalar s;
    crypto_core_ristretto255_scalar_add(s.m_bytes.data(), m_bytes.data(), o.m_bytes.data());
    return s;
}

Scalar Scalar::operator-(const Scalar& o) const {
    Scalar s;
    crypto_core_ristretto255_scalar_sub(s.m_bytes.data(), m_bytes.data(), o.m_bytes.data());
    return s;
}

Scalar Scalar::operator*(const Scalar& o) const {
    Scalar s;
    crypto_core_ristretto255_scalar_mul(s.m_bytes.data(), m_bytes.data(), o.m_bytes.data());
    return s;
}

Scalar Scalar::operator-() const {
    Scalar s;
    crypto_core_ristretto255_scalar_negate(s.m_bytes.data(), m_bytes.data());
    return s;
}

bool Scalar::invert(Scalar& out) const {
    return crypto_core_ristretto255_scalar_invert(out.m_bytes.data(), m_bytes.data()) == 0;
}

bool Scalar::operator==(const Scalar& o) const {
    return sodium_memcmp(m_bytes.data(), o.m_bytes.data(), kBytes) == 0;
}

bool Scalar::isZero() const {
    return sodium_is_zero(m_bytes.data(), kBytes) == 1;
}

} // namespace jov::crypto
