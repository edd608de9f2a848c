/*
 * Proves and checks Chaum–Pedersen statements through one shared challenge function. The prover
 * commits a = g^w and b = H^w and answers z = w + c·x. The verifier rebuilds a and b from z and c
 * and accepts only if the recomputed challenge equals the given one.
 */
#include "EqualityProof.h"

namespace jov::crypto {

namespace {

// The Transcript arrives by value, so the caller's binding is not extended by the fields added
// here.
Scalar equalLogsChallenge(Transcript t, const Point& x, const Point& h, const Point& y, const Point& a,
                          const Point& b) {
    t.add("statement", std::span<const std::uint8_t>());
    // Prover and verifier must add the same labels in the same order, or their challenges differ.
    t.add("x", x).add("h", h).add("y", y).add("a", a).add("b", b);
    return t.challenge();
}

} // namespace

EqualityProof proveEqualLogs(const Transcript& binding, const Point& x, const Point& h, const Point& y,
                             const Scalar& secret) {
    const Scalar w = Scalar::random();
    const Point a = Point::mulBase(w);
    const Point b = h.mul(w);
    EqualityProof proof;
    proof.challenge = equalLogsChallenge(binding, x, h, y, a, b);
    proof.response = w + proof.challenge * secret;
    return proof;
}

bool verifyEqualLogs(const Transcript& binding, const Point& x, const Point& h, const Point& y,
                     const EqualityProof& proof) {
    // For an honest proof g^z · X^{−c} = g^{w+cx−cx} = g^w = a; b comes back the same way with H
    // and Y.
    const Point a = Point::mulBase(proof.response) - x.mul(proof.challenge);
    const Point b = h.mul(proof.response) - y.mul(proof.challenge);
    return proof.challenge == equalLogsChallenge(binding, x, h, y, a, b);
}

} // namespace jov::crypto
