#pragma once

#include "Point.h"
#include "Scalar.h"

#include <cstdint>

namespace jov::crypto {

// An exponential ElGamal ciphertext under the election public key K: (α, β) = (g^r, g^m·K^r).
struct Ciphertext {
    Point alpha;
    Point beta;
    bool operator==(const Ciphertext& o) const { return alpha == o.alpha && beta == o.beta; }
};

// Encrypts the selection m ∈ {0,1} with nonce r: (g^r, g^m·K^r). Constant time in m and r.
Ciphertext encryptSelection(const Point& publicKey, std::uint8_t m, const Scalar& r);

// The homomorphic sum: (α₁α₂, β₁β₂) encrypts m₁+m₂ under the nonce r₁+r₂.
Ciphertext addCiphertexts(const Ciphertext& a, const Ciphertext& b);

} // namespace jov::crypto
