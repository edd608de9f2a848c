#pragma once

#include "Transcript.h"

namespace jov::crypto {

// A Schnorr proof of knowledge of x with X = g^x: the verifier recomputes a = g^z · X^{−c} and accepts when
// c = H(binding, X, a). Each trustee proves it knows every coefficient it committed to, and later the key share
// behind its verification key, so nobody can publish a commitment made from the others' (a rogue key).
struct SchnorrProof {
    Scalar challenge;
    Scalar response;
};

SchnorrProof proveKnowledge(const Transcript& binding, const Point& x, const Scalar& secret);
bool verifyKnowledge(const Transcript& binding, const Point& x, const SchnorrProof& proof);

} // namespace jov::crypto
