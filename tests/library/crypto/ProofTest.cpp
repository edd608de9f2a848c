// ElGamal and the three proofs: each holds for what is true and fails for what is not, or for another context.

#include "CryptoTestEnvironment.h"
#include "ElGamal.h"
#include "EqualityProof.h"
#include "SchnorrProof.h"
#include "ZeroOrOneProof.h"

#include <gtest/gtest.h>

using namespace jov::crypto;

namespace {

// Each KeyPair draws a fresh secret. key's initializer reads secret, which works only because
// members initialise in declaration order.
struct KeyPair {
    Scalar secret = Scalar::random();
    Point key = Point::mulBase(secret);
};

// g^m from (α, β) with the whole secret key: β / α^x.
Point decryptToPower(const Ciphertext& ct, const Scalar& secret) {
    // In additive notation β / α^x is β − x·α. With α = r·B and β = m·B + r·K, where K = x·B, the
    // x·α term cancels r·K and leaves m·B.
    return ct.beta - ct.alpha.mul(secret);
}

// Every transcript shares one domain and differs only in the "what" text. Changing that text is
// how the tests show a proof is tied to its context.
Transcript binding(const char* what) {
    return Transcript("jov/test-binding").addText("what", what);
}

} // namespace

TEST(ElGamal, encryptsZeroAndOneAndAddsUpHomomorphically) {
    const KeyPair k;
    const Ciphertext zero = encryptSelection(k.key, 0, Scalar::random());
    const Ciphertext one = encryptSelection(k.key, 1, Scalar::random());
    EXPECT_TRUE(decryptToPower(zero, k.secret).isIdentity());
    EXPECT_EQ(decryptToPower(one, k.secret), Point::generator());
    const Ciphertext sum = addCiphertexts(addCiphertexts(one, zero), encryptSelection(k.key, 1, Scalar::random()));
    // Ciphertexts of 1, 0 and 1 added componentwise decrypt to 2·B: the plaintexts add up without
    // decryption.
    EXPECT_EQ(decryptToPower(sum, k.secret), Point::mulBase(Scalar::fromUint(2)));
    // Two encryptions of the same choice with fresh nonces must differ, or equal ciphertexts would
    // reveal equal choices.
    EXPECT_NE(encryptSelection(k.key, 1, Scalar::random()), encryptSelection(k.key, 1, Scalar::random()))
        << "fresh nonces, different ciphertexts for one choice";
}

TEST(ZeroOrOneProof, holdsForZeroAndOne) {
    const KeyPair k;
    for (std::uint8_t m : {0, 1}) {
        const Scalar r = Scalar::random();
        const Ciphertext ct = encryptSelection(k.key, m, r);
        const ZeroOrOneProof proof = proveZeroOrOne(binding("ballot"), k.key, ct, m, r);
        EXPECT_TRUE(verifyZeroOrOne(binding("ballot"), k.key, ct, proof)) << int(m);
        EXPECT_FALSE(verifyZeroOrOne(binding("another ballot"), k.key, ct, proof)) << "bound to its context";
        // A freshly drawn KeyPair gives a different key, and the proof must not verify under it.
        EXPECT_FALSE(verifyZeroOrOne(binding("ballot"), KeyPair().key, ct, proof)) << "bound to the key";
        const Ciphertext other = encryptSelection(k.key, m, Scalar::random());
        EXPECT_FALSE(verifyZeroOrOne(binding("ballot"), k.key, other, proof)) << "bound to its ciphertext";
    }
}

TEST(ZeroOrOneProof, failsForAnyOtherValue) {
    const KeyPair k;
    // (g^r, g^m·K^r) for m outside {0,1}, with the prover claiming either branch.
    for (std::uint64_t m : {2u, 3u, 7u}) {
        for (std::uint8_t claimed : {0, 1}) {
            const Scalar r = Scalar::random();
            // Built by hand in the same (r·B, m·B + r·K) form, so that m can lie outside {0, 1}.
            const Ciphertext ct{Point::mulBase(r), Point::mulBase(Scalar::fromUint(m)) + k.key.mul(r)};
            const ZeroOrOneProof proof = proveZeroOrOne(binding("ballot"), k.key, ct, claimed, r);
            // The prover is given a claimed value that does not match m. Verification must fail
            // whichever branch is claimed.
            EXPECT_FALSE(verifyZeroOrOne(binding("ballot"), k.key, ct, proof)) << m << " claimed as " << int(claimed);
        }
    }
}

TEST(EqualityProof, holdsOnlyForEqualLogarithms) {
    const Scalar x = Scalar::random();
    const Point h = Point::mulBase(Scalar::random());
    const Point X = Point::mulBase(x);
    const Point Y = h.mul(x);
    const EqualityProof proof = proveEqualLogs(binding("sum"), X, h, Y, x);
    EXPECT_TRUE(verifyEqualLogs(binding("sum"), X, h, Y, proof));
    // Adding B to Y gives it a logarithm base h that no longer matches X's base B.
    EXPECT_FALSE(verifyEqualLogs(binding("sum"), X, h, Y + Point::generator(), proof));
    EXPECT_FALSE(verifyEqualLogs(binding("other"), X, h, Y, proof));
    const Point wrongY = h.mul(Scalar::random());
    // wrongY's logarithm base h is unrelated to x. A proof honestly computed from x still cannot
    // make the false statement verify.
    EXPECT_FALSE(verifyEqualLogs(binding("sum"), X, h, wrongY, proveEqualLogs(binding("sum"), X, h, wrongY, x)))
        << "an honest prover cannot prove a false statement";
}

TEST(SchnorrProof, holdsOnlyForTheKnownLogarithm) {
    const Scalar x = Scalar::random();
    const Point X = Point::mulBase(x);
    const SchnorrProof proof = proveKnowledge(binding("coefficient"), X, x);
    EXPECT_TRUE(verifyKnowledge(binding("coefficient"), X, proof));
    EXPECT_FALSE(verifyKnowledge(binding("coefficient"), X + Point::generator(), proof));
    EXPECT_FALSE(verifyKnowledge(binding("other"), X, proof));
    // The proof is computed from 2x for X = x·B. Knowing a different logarithm must not pass.
    EXPECT_FALSE(verifyKnowledge(binding("coefficient"), X, proveKnowledge(binding("coefficient"), X, x + x)));
}
