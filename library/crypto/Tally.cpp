/*
 * Sums ballots homomorphically, binds trustees' partial decryptions to the tally, and combines a
 * threshold of them into plain totals. The flow runs aggregateBallots, then tallyHash, then
 * partialDecrypt for each trustee over the aggregate. verifyPartialDecryption then checks each
 * result against that trustee's verification key, and combineDecryptions applies Lagrange weights
 * and a bounded discrete log.
 */
#include "Tally.h"

#include "DiscreteLog.h"

#include <algorithm>
#include <thread>

namespace jov::crypto {

std::vector<Ciphertext> aggregateBallots(const std::vector<EncryptedBallot>& ballots, std::size_t candidates,
                                         unsigned threads) {
    if (threads == 0) {
        threads = std::max(1u, std::thread::hardware_concurrency());
    }
    // At most one thread per ballot and at least one, so zero ballots still run the single inline
    // pass.
    threads = static_cast<unsigned>(std::min<std::size_t>(threads, std::max<std::size_t>(1, ballots.size())));
    std::vector<std::vector<Ciphertext>> partial(threads, std::vector<Ciphertext>(candidates));
    // Part p takes ballots p, p + threads, and so on: with 5 ballots and 2 threads, part 0 sums 0,
    // 2, 4 and part 1 sums 1, 3. Each part writes only its own row of partial, so no lock is
    // needed.
    auto work = [&](unsigned part) {
        for (std::size_t b = part; b < ballots.size(); b += threads) {
            for (std::size_t c = 0; c < candidates; ++c) {
                partial[part][c] = addCiphertexts(partial[part][c], ballots[b].selections.at(c).ciphertext);
            }
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) {
        pool.emplace_back(work, t);
    }
    // The calling thread does part 0 itself, then waits for the rest before their rows are read.
    work(0);
    for (std::thread& t : pool) {
        t.join();
    }
    std::vector<Ciphertext> sum = partial[0];
    for (unsigned t = 1; t < threads; ++t) {
        for (std::size_t c = 0; c < candidates; ++c) {
            sum[c] = addCiphertexts(sum[c], partial[t][c]);
        }
    }
    return sum;
}

Digest tallyHash(const Digest& roundHash, std::uint64_t ballotCount, const Digest& lastChainValue) {
    Transcript t("jov/tally");
    t.add("round-hash", roundHash).addNumber("ballots", ballotCount).add("last-chain", lastChainValue);
    return t.digest();
}

Transcript decryptionBinding(const Digest& tallyHash, std::uint32_t trustee, std::size_t candidate) {
    Transcript t("jov/partial-decryption");
    t.add("tally-hash", tallyHash).addNumber("trustee", trustee).addNumber("candidate", candidate);
    return t;
}

PartialDecryption partialDecrypt(const Digest& tallyHash, std::uint32_t trustee, const Scalar& keyShare,
                                 const std::vector<Ciphertext>& aggregate) {
    PartialDecryption partial;
    partial.trustee = trustee;
    const Point verificationKey = Point::mulBase(keyShare);
    for (std::size_t c = 0; c < aggregate.size(); ++c) {
        const Point share = aggregate[c].alpha.mul(keyShare);
        partial.shares.push_back(share);
        // The binding names the trustee and the candidate index, so a proof made for one candidate
        // or trustee does not verify for another.
        partial.proofs.push_back(proveEqualLogs(decryptionBinding(tallyHash, trustee, c), verificationKey,
                                                aggregate[c].alpha, share, keyShare));
    }
    return partial;
}

bool verifyPartialDecryption(const Digest& tallyHash, const Point& verificationKey,
                             const std::vector<Ciphertext>& aggregate, const PartialDecryption& partial,
                             std::size_t& failed) {
    for (std::size_t c = 0; c < aggregate.size(); ++c) {
        // A partial with fewer shares or proofs than candidates fails at the first missing index;
        // extra entries are not looked at.
        if (c >= partial.shares.size() || c >= partial.proofs.size() ||
            !verifyEqualLogs(decryptionBinding(tallyHash, partial.trustee, c), verificationKey, aggregate[c].alpha,
                             partial.shares[c], partial.proofs[c])) {
            failed = c;
            return false;
        }
    }
    return true;
}

Scalar lagrangeCoefficient(std::uint32_t trustee, const std::vector<std::uint32_t>& set) {
    Scalar numerator = Scalar::fromUint(1);
    Scalar denominator = Scalar::fromUint(1);
    // Example S = {1, 3}: λ_1 = 3/(3−1) = 3/2 and λ_3 = 1/(1−3) = −1/2; for f(x) = a + bx,
    // 3/2·f(1) − 1/2·f(3) = a.
    for (std::uint32_t j : set) {
        if (j == trustee) {
            continue;
        }
        numerator = numerator * Scalar::fromUint(j);
        denominator = denominator * (Scalar::fromUint(j) - Scalar::fromUint(trustee));
    }
    Scalar inverse;
    denominator.invert(inverse); // distinct trustees: the denominator is never zero
    return numerator * inverse;
}

bool combineDecryptions(const std::vector<Ciphertext>& aggregate, const std::vector<PartialDecryption>& partials,
                        std::uint32_t threshold, std::uint64_t maxTotal, std::vector<std::uint64_t>& totals,
                        std::string& error) {
    std::vector<const PartialDecryption*> chosen;
    std::vector<std::uint32_t> set;
    for (const PartialDecryption& p : partials) {
        // The first `threshold` distinct trustees in input order are kept; with trustees 2, 2, 5,
        // 7 and threshold 2, the set is {2, 5}.
        if (chosen.size() < threshold && std::find(set.begin(), set.end(), p.trustee) == set.end()) {
            chosen.push_back(&p);
            set.push_back(p.trustee);
        }
    }
    // A threshold of 0 is refused too, since an empty set would combine nothing.
    if (threshold == 0 || chosen.size() < threshold) {
        error = "decryptions from " + std::to_string(chosen.size()) + " trustees, where " + std::to_string(threshold) +
                " are needed";
        return false;
    }
    std::vector<Scalar> weights;
    for (std::uint32_t i : set) {
        weights.push_back(lagrangeCoefficient(i, set));
    }
    const DiscreteLog log(maxTotal);
    std::vector<std::uint64_t> out;
    for (std::size_t c = 0; c < aggregate.size(); ++c) {
        Point combined;
        for (std::size_t i = 0; i < chosen.size(); ++i) {
            if (c >= chosen[i]->shares.size()) {
                error = "trustee " + std::to_string(chosen[i]->trustee) + " gave no share for candidate " +
                        std::to_string(c + 1);
                return false;
            }
            // combined accumulates Π D_i^{λ_i}, written as a sum of shares times their weights.
            combined = combined + chosen[i]->shares[c].mul(weights[i]);
        }
        std::uint64_t total = 0;
        // β − combined is g^{total}, and the discrete log is searched only up to maxTotal.
        if (!log.solve(aggregate[c].beta - combined, total)) {
            error = "candidate " + std::to_string(c + 1) + " decrypts to no total between 0 and " +
                    std::to_string(maxTotal);
            return false;
        }
        out.push_back(total);
    }
    // totals is replaced only on success; on any error it keeps what the caller passed.
    totals = std::move(out);
    return true;
}

} // namespace jov::crypto
