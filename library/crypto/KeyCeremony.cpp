/*
 * Carries out one trustee's part of a Feldman-style key ceremony. dealShares draws a random
 * polynomial, publishes a commitment and a Schnorr proof for each coefficient, and seals each
 * other trustee's evaluation to that trustee's box key. openShare unseals a share and checks its
 * election and trustee prefix. commitmentAt evaluates published commitments in the exponent in the
 * same Horner order as evaluate, which verifyShare and verificationKey rely on. combineShares,
 * electionPublicKey and the key-share proofs complete the ceremony, each proof bound through a
 * Transcript carrying the base hash and trustee number.
 */
#include "KeyCeremony.h"

#include "LittleEndian.h"

#include <sodium.h>

#include <cstring>

namespace jov::crypto {

namespace {

// The sealed text: base hash ‖ u32le from ‖ u32le to ‖ the 32-byte share.
constexpr std::size_t kShareText = 32 + 4 + 4 + 32;

// f(x) = Σ a_l x^l by Horner's rule, mod ℓ.
Scalar evaluate(const std::vector<Scalar>& coefficients, std::uint32_t x) {
    const Scalar xs = Scalar::fromUint(x);
    Scalar value;
    for (auto it = coefficients.rbegin(); it != coefficients.rend(); ++it) {
        // With coefficients a0, a1, a2 and x = 2, value goes a2, then 2a2 + a1, then 4a2 + 2a1 +
        // a0.
        value = value * xs + *it;
    }
    return value;
}

} // namespace

BoxKeyPair::~BoxKeyPair() {
    // Copies share this destructor, so each copy of the secret half is wiped on its own
    // destruction.
    sodium_memzero(secretKey.data(), secretKey.size());
}

BoxKeyPair makeBoxKeyPair() {
    BoxKeyPair keys;
    crypto_box_keypair(keys.publicKey.data(), keys.secretKey.data());
    return keys;
}

Transcript coefficientBinding(const Digest& baseHash, std::uint32_t trustee, std::size_t coefficient) {
    Transcript t("jov/trustee-coefficient");
    t.add("base-hash", baseHash).addNumber("trustee", trustee).addNumber("coefficient", coefficient);
    return t;
}

bool dealShares(const Digest& baseHash, std::uint32_t self, std::uint32_t threshold,
                const std::vector<BoxPublicKey>& boxKeys, Dealing& out, std::string& error) {
    const auto n = static_cast<std::uint32_t>(boxKeys.size());
    if (threshold < 1 || threshold > n) {
        error = "the threshold must be between 1 and the number of trustees (" + std::to_string(n) + ")";
        return false;
    }
    if (self < 1 || self > n) {
        error = "trustee " + std::to_string(self) + " is not one of the " + std::to_string(n) + " trustees";
        return false;
    }
    // threshold coefficients give a polynomial of degree threshold − 1, so any threshold shares
    // determine it.
    std::vector<Scalar> coefficients(threshold);
    Dealing dealing;
    dealing.commitments.trustee = self;
    for (std::uint32_t l = 0; l < threshold; ++l) {
        coefficients[l] = Scalar::random();
        const Point c = Point::mulBase(coefficients[l]);
        dealing.commitments.coefficients.push_back(c);
        // The coefficient index is in the binding, so a proof for one coefficient fails when
        // checked at another index.
        dealing.commitments.proofs.push_back(proveKnowledge(coefficientBinding(baseHash, self, l), c, coefficients[l]));
    }
    // Evaluation points run from 1 to n, never 0, so f(0) itself is never handed out; boxKeys[to −
    // 1] belongs to trustee to.
    for (std::uint32_t to = 1; to <= n; ++to) {
        Scalar share = evaluate(coefficients, to);
        // The dealer's own value is kept rather than sealed, so shares ends up with n − 1 entries.
        if (to == self) {
            dealing.ownShare = share;
            continue;
        }
        // Layout: base hash in bytes 0–31, from in 32–35, to in 36–39, the share in 40–71.
        std::uint8_t text[kShareText];
        std::memcpy(text, baseHash.data(), 32);
        putLittleEndian<4>(text + 32, self);
        putLittleEndian<4>(text + 36, to);
        std::memcpy(text + 40, share.bytes().data(), 32);
        // The buffer is sized to exactly what crypto_box_seal writes for a 72-byte message.
        SealedShare sealed{self, to, std::vector<std::uint8_t>(kShareText + crypto_box_SEALBYTES)};
        crypto_box_seal(sealed.sealed.data(), text, kShareText, boxKeys[to - 1].data());
        // Wipes the plaintext copy of the share once it is sealed.
        sodium_memzero(text, sizeof text);
        dealing.shares.push_back(std::move(sealed));
    }
    out = std::move(dealing);
    return true; // `coefficients` are Scalars: wiped as they go out of scope
}

bool verifyCommitments(const Digest& baseHash, std::uint32_t threshold, const TrusteeCommitments& commitments,
                       std::string& error) {
    // Both sizes are checked first, so proofs[l] below is always in range.
    if (commitments.coefficients.size() != threshold || commitments.proofs.size() != threshold) {
        error = "it has " + std::to_string(commitments.coefficients.size()) + " commitments where the threshold is " +
                std::to_string(threshold);
        return false;
    }
    for (std::size_t l = 0; l < threshold; ++l) {
        if (!verifyKnowledge(coefficientBinding(baseHash, commitments.trustee, l), commitments.coefficients[l],
                             commitments.proofs[l])) {
            error = "the proof of its commitment " + std::to_string(l) + " does not hold";
            return false;
        }
    }
    return true;
}

bool openShare(const Digest& baseHash, const SealedShare& share, const BoxKeyPair& keys, Scalar& out) {
    // Any other length cannot be a sealed 72-byte text and is refused before decryption.
    if (share.sealed.size() != kShareText + crypto_box_SEALBYTES) {
        return false;
    }
    std::uint8_t text[kShareText];
    if (crypto_box_seal_open(text, share.sealed.data(), share.sealed.size(), keys.publicKey.data(),
                             keys.secretKey.data()) != 0) {
        return false;
    }
    std::uint8_t expected[40];
    std::memcpy(expected, baseHash.data(), 32);
    putLittleEndian<4>(expected + 32, share.from);
    putLittleEndian<4>(expected + 36, share.to);
    // sodium_memcmp compares the 40-byte prefix in time that does not depend on where the bytes
    // differ.
    const bool bound = sodium_memcmp(text, expected, sizeof expected) == 0;
    // fromBytes runs only when the prefix matched the expected election and both trustees.
    const bool ok = bound && Scalar::fromBytes(std::span<const std::uint8_t>(text + 40, 32), out);
    // Reached on every path after a successful open, so the plaintext share never outlives this
    // call.
    sodium_memzero(text, sizeof text);
    return ok;
}

Point commitmentAt(const TrusteeCommitments& dealer, std::uint32_t x) {
    // Horner's rule in the exponent: ((C_{k−1})^x · C_{k−2})^x · … · C_0.
    const Scalar xs = Scalar::fromUint(x);
    Point value;
    for (auto it = dealer.coefficients.rbegin(); it != dealer.coefficients.rend(); ++it) {
        // With commitments C0, C1, C2 and x = 3 this yields C0 + 3·C1 + 9·C2, which is g^{f(3)}
        // when each C_l = g^{a_l}.
        value = value.mul(xs) + *it;
    }
    return value;
}

bool verifyShare(const TrusteeCommitments& dealer, std::uint32_t recipient, const Scalar& share) {
    // Without this check, an empty commitment list would compare against commitmentAt's starting
    // point instead of being refused.
    return !dealer.coefficients.empty() && Point::mulBase(share) == commitmentAt(dealer, recipient);
}

Scalar combineShares(const std::vector<Scalar>& shares) {
    Scalar sum;
    for (const Scalar& s : shares) {
        sum = sum + s;
    }
    return sum;
}

Point electionPublicKey(const std::vector<TrusteeCommitments>& all) {
    Point key;
    for (const TrusteeCommitments& c : all) {
        // at(0) throws std::out_of_range for a dealer that published no coefficients.
        key = key + c.coefficients.at(0);
    }
    return key;
}

Point verificationKey(const std::vector<TrusteeCommitments>& all, std::uint32_t trustee) {
    Point key;
    for (const TrusteeCommitments& c : all) {
        // Adds every dealer's evaluation at this trustee, the same sum combineShares forms from
        // the secret shares.
        key = key + commitmentAt(c, trustee);
    }
    return key;
}

namespace {
// Its label differs from coefficientBinding's, so key-share proofs and coefficient proofs are
// bound to different transcripts.
Transcript keyShareBinding(const Digest& baseHash, std::uint32_t trustee) {
    Transcript t("jov/trustee-key-share");
    t.add("base-hash", baseHash).addNumber("trustee", trustee);
    return t;
}
} // namespace

SchnorrProof proveKeyShare(const Digest& baseHash, std::uint32_t trustee, const Point& verificationKey,
                           const Scalar& keyShare) {
    return proveKnowledge(keyShareBinding(baseHash, trustee), verificationKey, keyShare);
}

bool verifyKeyShare(const Digest& baseHash, std::uint32_t trustee, const Point& verificationKey,
                    const SchnorrProof& proof) {
    return verifyKnowledge(keyShareBinding(baseHash, trustee), verificationKey, proof);
}

} // namespace jov::crypto
