/*
 * Makes and checks Schnorr proofs: both sides take the challenge from a by-value copy of the
 * binding transcript, extended with X and the commitment a.
 */
#include "SchnorrProof.h"

namespace jov::crypto {

namespace {

Scalar knowledgeChallenge(Transcript t, const Point& x, const Point& a) {
    t.add("statement", std::span<const std::uint8_t>()).add("x", x).add("a", a);
    return t.challenge();
}

} // namespace

SchnorrProof proveKnowledge(const Transcript& binding, const Point& x, const Scalar& secret) {
    const Scalar w = Scalar::random();
    SchnorrProof proof;
    proof.challenge = knowledgeChallenge(binding, x, Point::mulBase(w));
    proof.response = w + proof.challenge * secret;
    return proof;
}

bool verifyKnowledge(const Transcript& binding, const Point& x, const SchnorrProof& proof) {
    // For an honest proof g^z − c·X = g^{w+cx} − g^{cx} = g^w, so the recomputed challenge
    // matches.
    const Point a = Point::mulBase(proof.response) - x.mul(proof.challenge);
    return proof.challenge == knowledgeChallenge(binding, x, a);
}

} // namespace jov::crypto
