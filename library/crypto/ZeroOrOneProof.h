#pragma once

#include "ElGamal.h"
#include "Transcript.h"

namespace jov::crypto {

// A disjunctive Chaum–Pedersen proof that a ciphertext (α, β) under K encrypts 0 or 1, without saying which.
// For each branch j ∈ {0,1} the verifier recomputes the commitments
//   a_j = g^{z_j} · α^{−c_j},   b_j = K^{z_j} · (β / g^j)^{−c_j}
// and accepts when c₀ + c₁ = H(binding, K, α, β, a₀, b₀, a₁, b₁). The prover knows the real branch's nonce; the
// other branch is simulated with a challenge chosen in advance.
struct ZeroOrOneProof {
    Scalar c0;
    Scalar c1;
    Scalar z0;
    Scalar z1;
};

// `binding` carries the context (round hash, ballot, position); the proof adds its statement. m must be 0 or 1
// and r the nonce that encrypted it; both branches are computed alike and chosen by masks, so the time taken
// does not depend on m.
ZeroOrOneProof proveZeroOrOne(const Transcript& binding, const Point& publicKey, const Ciphertext& ct, std::uint8_t m,
                              const Scalar& r);
bool verifyZeroOrOne(const Transcript& binding, const Point& publicKey, const Ciphertext& ct,
                     const ZeroOrOneProof& proof);

} // namespace jov::crypto
