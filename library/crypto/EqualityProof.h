#pragma once

#include "Transcript.h"

namespace jov::crypto {

// A Chaum–Pedersen proof that two discrete logarithms are equal: X = g^x and Y = H^x for one secret x.
// The verifier recomputes a = g^z · X^{−c}, b = H^z · Y^{−c} and accepts when c = H(binding, X, H, Y, a, b).
// Used for the sum of a ballot's selections (X = Σα, H = K, Y = Σβ / g^allowance, x = Σr) and for a trustee's
// partial decryption (X = the trustee's verification key, H = the aggregate's α, Y = the decryption share).
struct EqualityProof {
    Scalar challenge;
    Scalar response;
};

EqualityProof proveEqualLogs(const Transcript& binding, const Point& x, const Point& h, const Point& y,
                             const Scalar& secret);
bool verifyEqualLogs(const Transcript& binding, const Point& x, const Point& h, const Point& y,
                     const EqualityProof& proof);

} // namespace jov::crypto
