/*
 * Builds, checks, hashes and serialises encrypted ballots. choicesForCandidates turns chosen ids
 * into per-candidate bits. encryptBallot encrypts them, pads with placeholders up to the
 * allowance, and proves each selection and the sum. verifyBallot rebuilds the same bindings and
 * checks those proofs in order, and ballotDigest hashes the whole ballot for the tracking chain.
 * ballotBytes and parseBallotBytes convert to and from a fixed-width byte form; the device and the
 * checker must build selectionBinding and sumBinding identically, since every proof's challenge
 * depends on them.
 */
#include "EncryptedBallot.h"

#include "LittleEndian.h"

#include <sodium.h>

#include <string>

namespace jov::crypto {

namespace {

// 1 when a == b, else 0, without a branch.
std::uint8_t equalMask(std::int32_t a, std::int32_t b) {
    // d is a^b widened through 32 bits, so it lies in 0..2^32−1; d−1 wraps to 2^64−1 and sets bit
    // 63 only when d = 0, that is when a equals b.
    const std::uint64_t d = static_cast<std::uint32_t>(a ^ b);
    return static_cast<std::uint8_t>((d - 1) >> 63);
}

// 1 when a < b (both below 2^32), else 0, without a branch.
std::uint8_t lessThan(std::uint32_t a, std::uint32_t b) {
    // For a = 2 and b = 5 the 64-bit difference wraps to 2^64−3 and bit 63 is 1; when a ≥ b the
    // difference stays below 2^32 and bit 63 is 0.
    return static_cast<std::uint8_t>((static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b)) >> 63);
}

std::string selectionName(const RoundContext& context, std::size_t index) {
    const auto& candidates = context.round.candidates;
    if (index < candidates.size()) {
        return "selection " + std::to_string(index + 1) + " (candidate " + std::to_string(candidates[index].id) + ")";
    }
    // Placeholders follow the candidates: with 3 candidates, index 4 is reported as placeholder 2.
    return "placeholder " + std::to_string(index - candidates.size() + 1);
}

} // namespace

bool choicesForCandidates(const RoundManifest& round, std::span<const std::int32_t> chosenIds,
                          std::vector<std::uint8_t>& choices, std::string& error) {
    // Checked first, so the comparison loops below never run over more ids than the allowance.
    if (chosenIds.size() > round.allowance) {
        error = "more candidates chosen (" + std::to_string(chosenIds.size()) + ") than the allowance (" +
                std::to_string(round.allowance) + ")";
        return false;
    }
    std::vector<std::uint32_t> matches(chosenIds.size(), 0);
    std::vector<std::uint32_t> counts(round.candidates.size(), 0);
    // Every candidate is compared with every chosen id, whatever matches, so the work does not
    // depend on which ids were chosen.
    for (std::size_t i = 0; i < round.candidates.size(); ++i) {
        for (std::size_t j = 0; j < chosenIds.size(); ++j) {
            const std::uint8_t eq = equalMask(round.candidates[i].id, chosenIds[j]);
            counts[i] += eq;
            matches[j] += eq;
        }
    }
    // Only a malformed choice (which the screens never make) is told apart here.
    for (std::size_t j = 0; j < chosenIds.size(); ++j) {
        // A count of 0 means the id is absent; a count above 1 means the round lists that id more
        // than once. Both are refused.
        if (matches[j] != 1) {
            error = "candidate " + std::to_string(chosenIds[j]) + " is not in this round";
            return false;
        }
    }
    choices.assign(round.candidates.size(), 0);
    std::uint32_t duplicate = 0;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        // Any count of 2 or more sets duplicate; the low bit alone would turn a doubled choice
        // into 0, which is why the duplicate check must follow.
        duplicate |= counts[i] >> 1;
        choices[i] = static_cast<std::uint8_t>(counts[i] & 1u);
    }
    sodium_memzero(counts.data(), counts.size() * sizeof(std::uint32_t));
    if (duplicate != 0) {
        // Cleared so that a refused selection leaves no partial choice behind in the caller's
        // vector.
        sodium_memzero(choices.data(), choices.size());
        error = "a candidate is chosen twice";
        return false;
    }
    return true;
}

Transcript selectionBinding(const RoundContext& context, const BallotId& id, std::size_t index) {
    Transcript t("jov/selection");
    // The index is bound, so a valid proof for one position fails when checked at another.
    t.add("round-hash", context.roundHash).add("ballot-id", std::span(id)).addNumber("index", index);
    return t;
}

Transcript sumBinding(const RoundContext& context, const BallotId& id) {
    Transcript t("jov/selection-sum");
    t.add("round-hash", context.roundHash)
        .add("ballot-id", std::span(id))
        .addNumber("allowance", context.round.allowance);
    return t;
}

bool encryptBallot(const RoundContext& context, std::span<const std::uint8_t> choices, EncryptedBallot& out,
                   std::string& error) {
    const std::size_t candidates = context.round.candidates.size();
    const std::uint32_t allowance = context.round.allowance;
    if (choices.size() != candidates) {
        error = "the ballot has " + std::to_string(choices.size()) + " choices for " + std::to_string(candidates) +
                " candidates";
        return false;
    }
    std::uint32_t chosen = 0;
    std::uint8_t invalid = 0;
    for (std::uint8_t c : choices) {
        // Any bit above bit 0 marks the choice invalid: a choice of 2 gives c >> 1 = 1.
        invalid |= static_cast<std::uint8_t>(c >> 1);
        chosen += c & 1u;
    }
    // chosen counted only low bits, so it is meaningful only once this check passes.
    if (invalid != 0) {
        error = "a choice is neither 0 nor 1";
        return false;
    }
    if (chosen > allowance) {
        error = "more selections than the allowance (" + std::to_string(allowance) + ")";
        return false;
    }

    EncryptedBallot ballot;
    // A fresh random id per ballot, drawn before any proof, since every binding below includes it.
    randombytes_buf(ballot.id.data(), ballot.id.size());
    ballot.selections.reserve(candidates + allowance);
    Scalar nonceSum;
    for (std::size_t i = 0; i < candidates + allowance; ++i) {
        // Placeholder p holds a 1 when p < allowance − chosen, so that all selections add up to the allowance.
        const std::uint8_t m =
            i < candidates ? choices[i] : lessThan(static_cast<std::uint32_t>(i - candidates), allowance - chosen);
        const Scalar r = Scalar::random();
        EncryptedSelection selection;
        selection.ciphertext = encryptSelection(context.publicKey, m, r);
        selection.proof =
            proveZeroOrOne(selectionBinding(context, ballot.id, i), context.publicKey, selection.ciphertext, m, r);
        // R = Σr is kept because the sum of the alphas equals g^R, which the sum proof below
        // needs.
        nonceSum = nonceSum + r;
        ballot.selections.push_back(selection);
    }
    chosen = 0;
    // Σα = g^R and Σβ / g^allowance = K^R: computed from R directly, which is cheaper than adding them all up.
    ballot.sumProof = proveEqualLogs(sumBinding(context, ballot.id), Point::mulBase(nonceSum), context.publicKey,
                                     context.publicKey.mul(nonceSum), nonceSum);
    // out is written only on success; every refusal above leaves it untouched.
    out = std::move(ballot);
    return true;
}

bool verifyBallot(const RoundContext& context, const EncryptedBallot& ballot, BallotFault& fault) {
    if (ballot.selections.size() != context.selectionCount()) {
        fault = {BallotFault::Kind::Shape, 0,
                 "it holds " + std::to_string(ballot.selections.size()) + " selections where the round has " +
                     std::to_string(context.selectionCount()) + " (" + std::to_string(context.round.candidates.size()) +
                     " candidates and " + std::to_string(context.round.allowance) + " placeholders)"};
        return false;
    }
    Ciphertext sum;
    for (std::size_t i = 0; i < ballot.selections.size(); ++i) {
        const EncryptedSelection& s = ballot.selections[i];
        // Stops at the first failing selection; later ones are not checked.
        if (!verifyZeroOrOne(selectionBinding(context, ballot.id, i), context.publicKey, s.ciphertext, s.proof)) {
            fault = {BallotFault::Kind::Selection, i,
                     selectionName(context, i) + ": its proof that it encrypts 0 or 1 does not hold"};
            return false;
        }
        // The first selection seeds the sum, so the default-constructed Ciphertext never enters
        // the addition.
        sum = i == 0 ? s.ciphertext : addCiphertexts(sum, s.ciphertext);
    }
    // In additive notation target = Σβ − g^allowance; with allowance 3 and selections summing to
    // 3, the g^m parts cancel and target = K^R.
    const Point target = sum.beta - Point::mulBase(Scalar::fromUint(context.round.allowance));
    // Checks X = Σα, H = K, Y = target, matching the statement encryptBallot proved with R.
    if (!verifyEqualLogs(sumBinding(context, ballot.id), sum.alpha, context.publicKey, target, ballot.sumProof)) {
        fault = {BallotFault::Kind::Sum, 0,
                 "its proof that the selections add up to the allowance (" + std::to_string(context.round.allowance) +
                     ") does not hold"};
        return false;
    }
    return true;
}

Digest ballotDigest(const RoundContext& context, const EncryptedBallot& ballot) {
    // The digest depends on every label and the order of fields, so any change here alters every
    // ballot digest and the tracking codes chained from them.
    Transcript t("jov/ballot");
    t.add("round-hash", context.roundHash).add("ballot-id", std::span(ballot.id));
    t.addNumber("selections", ballot.selections.size());
    for (const EncryptedSelection& s : ballot.selections) {
        t.add("alpha", s.ciphertext.alpha).add("beta", s.ciphertext.beta);
        t.add("c0", s.proof.c0).add("c1", s.proof.c1).add("z0", s.proof.z0).add("z1", s.proof.z1);
    }
    t.add("sum-challenge", ballot.sumProof.challenge).add("sum-response", ballot.sumProof.response);
    return t.digest();
}

namespace {

// One selection: α, β, c0, c1, z0 and z1, each 32 bytes.
constexpr std::size_t kSelectionBytes = 6 * 32;
// id (16), selection count (4), and the sum proof's challenge and response (64).
constexpr std::size_t kFixedBytes = 16 + 4 + 64;

template <typename T> void append(std::vector<std::uint8_t>& out, const T& bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

} // namespace

std::vector<std::uint8_t> ballotBytes(const EncryptedBallot& ballot) {
    std::vector<std::uint8_t> out;
    out.reserve(kFixedBytes + kSelectionBytes * ballot.selections.size());
    append(out, ballot.id);
    out.resize(out.size() + 4);
    // The count goes at offset 16, right after the id, in the four bytes just added by the resize.
    putLittleEndian<4>(out.data() + 16, ballot.selections.size());
    for (const EncryptedSelection& s : ballot.selections) {
        append(out, s.ciphertext.alpha.bytes());
        append(out, s.ciphertext.beta.bytes());
        append(out, s.proof.c0.bytes());
        append(out, s.proof.c1.bytes());
        append(out, s.proof.z0.bytes());
        append(out, s.proof.z1.bytes());
    }
    append(out, ballot.sumProof.challenge.bytes());
    append(out, ballot.sumProof.response.bytes());
    return out;
}

bool parseBallotBytes(std::span<const std::uint8_t> bytes, EncryptedBallot& out, std::string& error) {
    // Ensures the id and count are present before the count is read at offset 16.
    if (bytes.size() < kFixedBytes) {
        error = "a ballot of " + std::to_string(bytes.size()) + " bytes is too short";
        return false;
    }
    const auto count = static_cast<std::size_t>(getLittleEndian<4>(bytes.data() + 16));
    // The length must be exactly 84 + 192·count: 1428 bytes holds 7 selections. This ties count to
    // the real length, so the resize below cannot exceed what the bytes hold.
    if ((bytes.size() - kFixedBytes) % kSelectionBytes != 0 ||
        (bytes.size() - kFixedBytes) / kSelectionBytes != count) {
        error = "a ballot of " + std::to_string(bytes.size()) + " bytes cannot hold the " + std::to_string(count) +
                " selections it announces";
        return false;
    }
    EncryptedBallot ballot;
    std::copy(bytes.begin(), bytes.begin() + 16, ballot.id.begin());
    std::size_t at = 20;
    // The length check above keeps every subspan in range; each reader advances at by 32 whether
    // or not decoding succeeds.
    auto point = [&](Point& p) {
        const bool ok = Point::fromBytes(bytes.subspan(at, 32), p);
        at += 32;
        return ok;
    };
    auto scalar = [&](Scalar& s) {
        const bool ok = Scalar::fromBytes(bytes.subspan(at, 32), s);
        at += 32;
        return ok;
    };
    ballot.selections.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        EncryptedSelection& s = ballot.selections[i];
        if (!point(s.ciphertext.alpha) || !point(s.ciphertext.beta)) {
            error = "selection " + std::to_string(i + 1) + " holds a ciphertext that is not two group elements";
            return false;
        }
        if (!scalar(s.proof.c0) || !scalar(s.proof.c1) || !scalar(s.proof.z0) || !scalar(s.proof.z1)) {
            error = "selection " + std::to_string(i + 1) + " holds a proof that is not four scalars";
            return false;
        }
    }
    if (!scalar(ballot.sumProof.challenge) || !scalar(ballot.sumProof.response)) {
        error = "the sum proof is not two scalars";
        return false;
    }
    // out is replaced only after every element and scalar has decoded.
    out = std::move(ballot);
    return true;
}

} // namespace jov::crypto
