#include "ZeroOrOneProof.h"

namespace jov::crypto {

namespace {

Scalar zeroOrOneChallenge(Transcript t, const Point& publicKey, const Ciphertext& ct, const Point& a0, const Point& b0,
                          const Point& a1, const Point& b1) {
    t.add("statement", std::span<const std::uint8_t>()).add("public-key", publicKey);
    t.add("alpha", ct.alpha).add("beta", ct.beta);
    t.add("a0", a0).add("b0", b0).add("a1", a1).add("b1", b1);
    return t.challenge();
}

} // namespace

// The prover makes one real and one simulated branch, and assigns them to branches 0 and 1 by masks. With u, v
// and e random: the real branch commits a = g^v, b = K^v; the simulated one a = g^u, b = K^u · g^{(1−2m)·e},
// which is what the verifier will recompute for it with the challenge e (β / g^{1−m} = g^{2m−1}·K^r). After the
// challenge c the real branch's challenge is c − e; each response is z = t + r·c_j, t being that branch's u or v.
// Every step is the same whatever m is: only masks decide which value is branch 0 and which branch 1.
ZeroOrOneProof proveZeroOrOne(const Transcript& binding, const Point& publicKey, const Ciphertext& ct, std::uint8_t m,
                              const Scalar& r) {
    const Scalar u = Scalar::random();
    const Scalar v = Scalar::random();
    const Scalar e = Scalar::random();
    const Scalar sign = Scalar::fromUint(1) - Scalar::fromBit(m) - Scalar::fromBit(m); // 1 − 2m
    const Point simulatedA = Point::mulBase(u);
    const Point simulatedB = publicKey.mul(u) + Point::mulBase(sign * e);
    const Point realA = Point::mulBase(v);
    const Point realB = publicKey.mul(v);
    // m = 0: branch 0 is real, branch 1 simulated; m = 1: the other way round.
    const Point a0 = Point::select(m, realA, simulatedA);
    const Point b0 = Point::select(m, realB, simulatedB);
    const Point a1 = Point::select(m, simulatedA, realA);
    const Point b1 = Point::select(m, simulatedB, realB);
    const Scalar c = zeroOrOneChallenge(binding, publicKey, ct, a0, b0, a1, b1);
    const Scalar realChallenge = c - e;

    ZeroOrOneProof proof;
    proof.c0 = Scalar::select(m, realChallenge, e);
    proof.c1 = Scalar::select(m, e, realChallenge);
    proof.z0 = Scalar::select(m, v, u) + r * proof.c0;
    proof.z1 = Scalar::select(m, u, v) + r * proof.c1;
    return proof;
}

bool verifyZeroOrOne(const Transcript& binding, const Point& publicKey, const Ciphertext& ct,
                     const ZeroOrOneProof& proof) {
    const Point a0 = Point::mulBase(proof.z0) - ct.alpha.mul(proof.c0);
    const Point a1 = Point::mulBase(proof.z1) - ct.alpha.mul(proof.c1);
    const Point b0 = publicKey.mul(proof.z0) - ct.beta.mul(proof.c0);
    const Point b1 = publicKey.mul(proof.z1) - (ct.beta - Point::generator()).mul(proof.c1);
    return proof.c0 + proof.c1 == zeroOrOneChallenge(binding, publicKey, ct, a0, b0, a1, b1);
}

} // namespace jov::crypto
