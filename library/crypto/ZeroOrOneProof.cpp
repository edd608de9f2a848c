#include "ZeroOrOneProof.h"

namespace jov::crypto {

namespace {

Scalar zeroOrOneChallenge(Transcript t, const Point& publicKey, const Ciphertext& ct, const Point& a0,
                          const Point& b0, const Point& a1, const Point& b1) {
    t.add("statement", std::span<const std::uint8_t>()).add("public-key", publicKey);
    t.add("alpha", ct.alpha).add("beta", ct.beta);
    t.add("a0", a0).add("b0", b0).add("a1", a1).add("b1", b1);
    return t.challenge();
}

} // namespace

// Both branches use one form. With t_j random and e_j random, the commitments are
//   a_j = g^{t_j},  b_j = K^{t_j} · g^{−(m−j)·e_j}
// and after the challenge c the responses are z_j = t_j + r·c_j, with c_j = e_j for the simulated branch and
// c_j = c − e_{1−j} for the real one. Substituting shows both pass the verifier's equations; in the real branch
// m − j = 0, so its e_j drops out and never needs to be known in advance.
ZeroOrOneProof proveZeroOrOne(const Transcript& binding, const Point& publicKey, const Ciphertext& ct, std::uint8_t m,
                              const Scalar& r) {
    const Scalar mScalar = Scalar::fromBit(m);
    const Scalar t0 = Scalar::random();
    const Scalar t1 = Scalar::random();
    const Scalar e0 = Scalar::random();
    const Scalar e1 = Scalar::random();
    const Scalar s0 = mScalar * e0;                          // (m − 0)·e₀
    const Scalar s1 = (mScalar - Scalar::fromUint(1)) * e1;  // (m − 1)·e₁
    const Point a0 = Point::mulBase(t0);
    const Point a1 = Point::mulBase(t1);
    const Point b0 = publicKey.mul(t0) + Point::mulBase(-s0);
    const Point b1 = publicKey.mul(t1) + Point::mulBase(-s1);
    const Scalar c = zeroOrOneChallenge(binding, publicKey, ct, a0, b0, a1, b1);

    ZeroOrOneProof proof;
    // m = 0: branch 0 is real (c₀ = c − e₁, c₁ = e₁); m = 1: branch 1 is real (c₀ = e₀, c₁ = c − e₀).
    proof.c0 = Scalar::select(m, c - e1, e0);
    proof.c1 = Scalar::select(m, e1, c - e0);
    proof.z0 = t0 + r * proof.c0;
    proof.z1 = t1 + r * proof.c1;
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
