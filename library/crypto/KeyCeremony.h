#pragma once

#include "SchnorrProof.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace jov::crypto {

// The trustees' k-of-n key ceremony (a distributed key generation with Feldman commitments). Trustees are
// numbered 1..n. Step by step:
//  1. Each trustee makes a box key pair (makeBoxKeyPair) and publishes its public half.
//  2. Each trustee j deals (dealShares): a random polynomial f_j of degree k−1, whose coefficients it commits to
//     publicly (C_{j,l} = g^{a_{j,l}}, each with a Schnorr proof), and for every other trustee i the share f_j(i)
//     sealed with crypto_box_seal to i's box key. It keeps f_j(j) and forgets the polynomial.
//  3. Each trustee i opens the shares sealed to it (openShare), checks each against its dealer's published
//     commitments (verifyShare: g^{f_j(i)} = Π_l C_{j,l}^{i^l}); a share that fails names its dealer and the
//     ceremony starts again without it. Its key share is x_i = Σ_j f_j(i) (combineShares); it proves knowledge of
//     x_i for its verification key Y_i = g^{x_i} (proveKeyShare), which anyone computes from the commitments.
// The election public key is K = Π_j C_{j,0} (electionPublicKey). The secret key Σ_j a_{j,0} is never formed
// anywhere: any k key shares decrypt (by Lagrange combination of partial decryptions), k−1 tell nothing.

using BoxPublicKey = std::array<std::uint8_t, 32>;

// A crypto_box key pair; the secret half is wiped on destruction.
struct BoxKeyPair {
    BoxPublicKey publicKey{};
    std::array<std::uint8_t, 32> secretKey{};
    BoxKeyPair() = default;
    BoxKeyPair(const BoxKeyPair&) = default;
    BoxKeyPair& operator=(const BoxKeyPair&) = default;
    ~BoxKeyPair();
};
BoxKeyPair makeBoxKeyPair();

// What a trustee publishes in step 2: its number, its k coefficient commitments and a proof of each.
struct TrusteeCommitments {
    std::uint32_t trustee = 0;
    std::vector<Point> coefficients;
    std::vector<SchnorrProof> proofs;
};

// A share f_from(to), sealed so that only trustee `to` can open it; the sealed text also names the election and
// both trustees, so a share cannot be replayed in another ceremony or handed to another trustee.
struct SealedShare {
    std::uint32_t from = 0;
    std::uint32_t to = 0;
    std::vector<std::uint8_t> sealed;
};

struct Dealing {
    TrusteeCommitments commitments;
    std::vector<SealedShare> shares; // one for every other trustee
    Scalar ownShare;                 // f_j(j), kept by the dealer
};

// Step 2 for trustee `self` (1..n, n = boxKeys.size(); boxKeys[i−1] is trustee i's). False (with a reason) for
// threshold outside 1..n or `self` outside 1..n. The polynomial's coefficients are wiped before it returns.
bool dealShares(const Digest& baseHash, std::uint32_t self, std::uint32_t threshold,
                const std::vector<BoxPublicKey>& boxKeys, Dealing& out, std::string& error);

// The public checks of a dealer's commitments: k of them, each with a valid proof of knowledge.
bool verifyCommitments(const Digest& baseHash, std::uint32_t threshold, const TrusteeCommitments& commitments,
                       std::string& error);

// Step 3: opens a share sealed to `keys` for the election `baseHash`; false when it was not sealed to this trustee
// for this election, or was altered.
bool openShare(const Digest& baseHash, const SealedShare& share, const BoxKeyPair& keys, Scalar& out);
// g^share = Π_l C_l^{recipient^l}.
bool verifyShare(const TrusteeCommitments& dealer, std::uint32_t recipient, const Scalar& share);
// x_i = Σ_j f_j(i).
Scalar combineShares(const std::vector<Scalar>& shares);

// Π_l C_l^{x^l}: the dealer's polynomial evaluated "in the exponent" at x.
Point commitmentAt(const TrusteeCommitments& dealer, std::uint32_t x);
// K = Π_j C_{j,0}.
Point electionPublicKey(const std::vector<TrusteeCommitments>& all);
// Y_i = Π_j Π_l C_{j,l}^{i^l} = g^{x_i}.
Point verificationKey(const std::vector<TrusteeCommitments>& all, std::uint32_t trustee);

// The proof that trustee i holds x_i behind Y_i (published when step 3 has passed).
SchnorrProof proveKeyShare(const Digest& baseHash, std::uint32_t trustee, const Point& verificationKey,
                           const Scalar& keyShare);
bool verifyKeyShare(const Digest& baseHash, std::uint32_t trustee, const Point& verificationKey,
                    const SchnorrProof& proof);

// The binding of coefficient l's proof of trustee j.
Transcript coefficientBinding(const Digest& baseHash, std::uint32_t trustee, std::size_t coefficient);

} // namespace jov::crypto
