/*
 * Checks a published election record using only its own contents and stops at the first failure.
 * verifyElectionRecord builds a one-use Verifier, whose run checks the election's trustees and
 * keys first and then each round in record order. A round goes through repeat detection, parallel
 * ballot-proof checks, the tracking-code chain and its closing statement before its tally, if it
 * has one, is checked. Every check reports through fail, which keeps the sentence that is later
 * copied to the caller. parallelFor spreads the ballot checks over threads, and the results stay
 * in per-ballot slots so the report does not depend on timing.
 */
#include "ElectionRecordVerifier.h"

#include "TrackingCode.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <thread>

namespace jov::record {

namespace {

// Copies the bytes into a std::string so they can key the ordered maps below; embedded zero bytes
// are kept, so two keys are equal only when every byte matches.
std::string bytesKey(std::span<const std::uint8_t> b) {
    return std::string(b.begin(), b.end());
}

// Runs work(i) for i in 0..count on `threads` threads.
template <typename Work> void parallelFor(std::size_t count, unsigned threads, Work work) {
    // Zero asks for one thread per processor; hardware_concurrency may itself return 0, hence the
    // floor of one.
    if (threads == 0) {
        threads = std::max(1u, std::thread::hardware_concurrency());
    }
    std::atomic<std::size_t> next{0};
    auto run = [&] {
        // The atomic post-increment hands each index to exactly one thread, so work(i) runs once
        // per i and must only write data belonging to its own i.
        for (std::size_t i = next++; i < count; i = next++) {
            work(i);
        }
    };
    std::vector<std::thread> pool;
    // The caller's thread also works, so at most threads − 1 extra threads start, and never more
    // than count − 1: count 3 with threads 8 starts 2, and count 0 or 1 starts none.
    for (unsigned t = 1; t < threads && t < count; ++t) {
        pool.emplace_back(run);
    }
    run();
    // Joining before return guarantees that every work(i) has finished and its writes are visible
    // to the caller.
    for (std::thread& t : pool) {
        t.join();
    }
}

// One-use checker: election must pass before any round, because rounds rely on the trustee
// numbering and threshold it validated; m_roundNumbers carries over from round to round to catch
// repeats.
class Verifier {
public:
    Verifier(const ElectionRecord& record, unsigned threads) : m_record(record), m_threads(threads) {}

    bool run(std::string& failure, VerificationSummary& summary) {
        // all_of stops at the first round that fails, and && skips every round when the election
        // checks fail.
        const bool ok = election() && std::all_of(m_record.rounds.begin(), m_record.rounds.end(),
                                                  [this](const RoundRecord& r) { return round(r); });
        // The failure and the counts are copied out even on failure, so the summary holds what was
        // reached before the stop.
        failure = m_failure;
        summary = m_summary;
        return ok;
    }

private:
    // Returns false so that a check can end with return fail(...).
    bool fail(std::string why) {
        m_failure = std::move(why);
        return false;
    }

    bool election() {
        const ElectionManifest& m = m_record.manifest;
        if (electionBaseHash(m) != m_record.baseHash) {
            return fail("election: its base hash does not follow from its manifest (id, title, trustees, threshold)");
        }
        // The threshold must lie within 1..trustees; a trustee count of zero fails here even when
        // the threshold is also 0.
        if (m.trustees == 0 || m.threshold < 1 || m.threshold > m.trustees) {
            return fail("election: a threshold of " + std::to_string(m.threshold) + " for " +
                        std::to_string(m.trustees) + " trustees");
        }
        if (m_record.trustees.size() != m.trustees) {
            return fail("election: " + std::to_string(m_record.trustees.size()) +
                        " trustees are published where the "
                        "manifest names " +
                        std::to_string(m.trustees));
        }
        std::vector<TrusteeCommitments> all;
        for (std::size_t i = 0; i < m_record.trustees.size(); ++i) {
            // Trustees must appear in order, numbered 1..n; later code indexes the trustee list by
            // number − 1 and relies on this.
            if (m_record.trustees[i].trustee != i + 1) {
                return fail("trustee " + std::to_string(i + 1) + ": it is numbered " +
                            std::to_string(m_record.trustees[i].trustee));
            }
            all.push_back(m_record.trustees[i].commitments);
        }
        // Every trustee's commitment proofs are checked before any verification key is derived
        // from the combined commitments in all.
        for (const TrusteeRecord& t : m_record.trustees) {
            const std::string name = "trustee " + std::to_string(t.trustee);
            std::string why;
            if (!verifyCommitments(m_record.baseHash, m.threshold, t.commitments, why)) {
                return fail(name + ": " + why);
            }
        }
        for (const TrusteeRecord& t : m_record.trustees) {
            const std::string name = "trustee " + std::to_string(t.trustee);
            // The key is recomputed from all trustees' commitments and compared with the published
            // one before that key is used to check the key-share proof.
            if (verificationKey(all, t.trustee) != t.verificationKey) {
                return fail(name + ": its verification key does not follow from the trustees' commitments");
            }
            if (!verifyKeyShare(m_record.baseHash, t.trustee, t.verificationKey, t.keyShareProof)) {
                return fail(name + ": its proof that it holds its key share does not hold");
            }
        }
        if (electionPublicKey(all) != m_record.publicKey) {
            return fail("election: the public key is not the product of the trustees' first commitments");
        }
        m_summary.trustees = all.size();
        return true;
    }

    std::string ballotName(const RoundRecord& r, std::size_t i) const {
        return "round " + std::to_string(r.manifest.round) + ", ballot " + std::to_string(i + 1) + " (" +
               r.ballots[i].trackingCode + ")";
    }

    bool round(const RoundRecord& r) {
        const std::string name = "round " + std::to_string(r.manifest.round);
        const RoundContext context = roundContext(m_record, r);
        // Counted before the duplicate check, so a repeated round still adds to the summary.
        ++m_summary.rounds;
        if (!m_roundNumbers.insert(r.manifest.round).second) {
            return fail(name + ": the record holds this round twice");
        }
        std::set<std::int32_t> candidateIds;
        for (const RoundCandidate& c : r.manifest.candidates) {
            if (!candidateIds.insert(c.id).second) {
                return fail(name + ": candidate " + std::to_string(c.id) + " is listed twice");
            }
        }

        // Repeats: the same ballot id, or any ciphertext seen in an earlier ballot.
        std::map<std::string, std::size_t> ids;
        // ciphertexts is keyed by a selection's alpha alone and maps it to the first ballot
        // holding it; proofs maps each selection's c0 and z0 bytes to every ballot index that uses
        // them, in index order.
        std::map<std::string, std::size_t> ciphertexts;
        std::map<std::string, std::vector<std::size_t>> proofs;
        for (std::size_t i = 0; i < r.ballots.size(); ++i) {
            const EncryptedBallot& b = r.ballots[i].ballot;
            auto [id, fresh] = ids.emplace(bytesKey(b.id), i);
            // earlier starts at the first ballot with the same id, or else at i itself. Example:
            // ballot index 2 reusing ballot 0's id gives earlier 0, which is reported as ballot 3
            // repeating ballot 1.
            std::size_t earlier = fresh ? i : id->second;
            for (const EncryptedSelection& s : b.selections) {
                auto [c, freshCiphertext] = ciphertexts.emplace(bytesKey(s.ciphertext.alpha.bytes()), i);
                // A reused alpha counts only when it came from another ballot and no repeated id
                // was found first; an alpha repeated within one ballot is not flagged here.
                if (!freshCiphertext && c->second != i && earlier == i) {
                    earlier = c->second;
                }
                proofs[bytesKey(s.proof.c0.bytes()) + bytesKey(s.proof.z0.bytes())].push_back(i);
            }
            if (earlier != i) {
                return fail(ballotName(r, i) + ": it repeats " + ballotName(r, earlier) + " (a ballot counted twice)");
            }
        }

        // Proofs, on every processor; the first failing ballot in record order is reported.
        std::vector<BallotFault> faults(r.ballots.size());
        // vector<char> rather than vector<bool>: threads write distinct elements at once, and
        // vector<bool>'s packed bits would turn that into a data race.
        std::vector<char> bad(r.ballots.size(), 0);
        parallelFor(r.ballots.size(), m_threads,
                    [&](std::size_t i) { bad[i] = verifyBallot(context, r.ballots[i].ballot, faults[i]) ? 0 : 1; });
        // Results are scanned in index order after every thread has finished, so the reported
        // ballot is the first failing one in record order whatever the thread count.
        for (std::size_t i = 0; i < r.ballots.size(); ++i) {
            if (bad[i] == 0) {
                continue;
            }
            const BallotFault& f = faults[i];
            if (f.kind == BallotFault::Kind::Selection) {
                const EncryptedSelection& s = r.ballots[i].ballot.selections[f.selection];
                // Any other ballot, earlier or later, with a selection that has the same c0 and z0
                // is named as the source; the list is in index order, so the lowest such index is
                // reported.
                for (std::size_t other : proofs[bytesKey(s.proof.c0.bytes()) + bytesKey(s.proof.z0.bytes())]) {
                    if (other != i) {
                        return fail(ballotName(r, i) + ": the proof of its selection " +
                                    std::to_string(f.selection + 1) + " is copied from " + ballotName(r, other));
                    }
                }
                return fail(ballotName(r, i) + ": " + f.reason +
                            " (its ciphertext or its proof was changed after it was cast)");
            }
            return fail(ballotName(r, i) + ": " + f.reason);
        }

        // The chain of tracking codes.
        Digest chain = chainStart(context.roundHash);
        for (std::size_t i = 0; i < r.ballots.size(); ++i) {
            chain = chainNext(chain, ballotDigest(context, r.ballots[i].ballot));
            const std::string expected = trackingCode(chain);
            if (expected != r.ballots[i].trackingCode) {
                return fail(ballotName(r, i) + ": the chain of tracking codes breaks here (it should read " + expected +
                            "): a ballot before it was removed or inserted");
            }
        }
        m_summary.ballots += r.ballots.size();
        if (!r.closed) {
            // An open round has no totals: totals without a closing statement were never bound to the ballots.
            return !r.tallied || fail(name + ": it has totals but no closing statement (ballot count, last "
                                             "tracking code), so they are bound to no set of ballots");
        }
        // The chain cannot see ballots missing at the end, so the closing count and the last chain
        // value are compared as well.
        if (r.ballotCount != r.ballots.size()) {
            return fail(name + ": the record holds " + std::to_string(r.ballots.size()) +
                        " ballots but the round was closed with " + std::to_string(r.ballotCount) +
                        " (a ballot was removed or added)");
        }
        if (chain != r.lastChainValue) {
            return fail(name + ": its last tracking code is not the one the round was closed with (a ballot was "
                               "removed or added at its end)");
        }
        // A closed round without totals passes at this point.
        return !r.tallied || tally(r, context, name);
    }

    bool tally(const RoundRecord& r, const RoundContext& context, const std::string& name) {
        const auto& candidates = r.manifest.candidates;
        std::vector<EncryptedBallot> ballots;
        for (const RecordedBallot& b : r.ballots) {
            ballots.push_back(b.ballot);
        }
        // The aggregate is recomputed from all ballots before the published aggregate's size is
        // checked, and then compared candidate by candidate in manifest order.
        const std::vector<Ciphertext> aggregate = aggregateBallots(ballots, candidates.size(), m_threads);
        if (r.aggregate.size() != candidates.size()) {
            return fail(name + ": the aggregate has " + std::to_string(r.aggregate.size()) + " ciphertexts for " +
                        std::to_string(candidates.size()) + " candidates");
        }
        for (std::size_t c = 0; c < candidates.size(); ++c) {
            if (!(aggregate[c] == r.aggregate[c])) {
                return fail(name + ": the aggregate of candidate " + std::to_string(candidates[c].id) +
                            " is not the product of the ballots' ciphertexts");
            }
        }
        // Each partial decryption is checked against this hash, together with its trustee's
        // verification key and the published aggregate.
        const Digest hash = roundTallyHash(context, r);
        std::set<std::uint32_t> seen;
        for (const PartialDecryption& d : r.decryptions) {
            const std::string trustee = name + ": trustee " + std::to_string(d.trustee);
            // Trustee numbers must lie within 1..n and appear only once; since trustees were
            // checked to be numbered 1..n, d.trustee − 1 indexes the matching record.
            if (d.trustee < 1 || d.trustee > m_record.trustees.size() || !seen.insert(d.trustee).second) {
                return fail(trustee + ": not a trustee of this election, or its decryption appears twice");
            }
            if (d.shares.size() != candidates.size()) {
                return fail(trustee + ": its partial decryption has " + std::to_string(d.shares.size()) +
                            " shares for " + std::to_string(candidates.size()) + " candidates");
            }
            std::size_t failed = 0;
            // On failure, failed holds the index of the candidate whose share does not verify, and
            // that index names the candidate in the message.
            if (!verifyPartialDecryption(hash, m_record.trustees[d.trustee - 1].verificationKey, r.aggregate, d,
                                         failed)) {
                return fail(trustee + ": its partial decryption for candidate " +
                            std::to_string(candidates[failed].id) +
                            " does not hold (its proof of correct "
                            "decryption fails)");
            }
        }
        std::vector<std::uint64_t> totals;
        std::string why;
        // Combining receives the threshold and the closing ballot count; any reason it gives for
        // producing no totals is passed on.
        if (!combineDecryptions(r.aggregate, r.decryptions, m_record.manifest.threshold, r.ballotCount, totals, why)) {
            return fail(name + ": the partial decryptions give no totals: " + why);
        }
        if (r.totals.size() != candidates.size()) {
            return fail(name + ": " + std::to_string(r.totals.size()) + " totals are published for " +
                        std::to_string(candidates.size()) + " candidates");
        }
        for (std::size_t c = 0; c < candidates.size(); ++c) {
            // Published totals must follow the manifest's candidate order, and both the id and the
            // vote count of each entry must match.
            if (r.totals[c].candidate != candidates[c].id || r.totals[c].votes != totals[c]) {
                return fail(name + ": the published total of candidate " + std::to_string(candidates[c].id) + " is " +
                            std::to_string(r.totals[c].votes) + " (for candidate " +
                            std::to_string(r.totals[c].candidate) + ") but the decryption gives " +
                            std::to_string(totals[c]));
            }
        }
        ++m_summary.talliedRounds;
        return true;
    }

    const ElectionRecord& m_record;
    unsigned m_threads;
    std::string m_failure;
    VerificationSummary m_summary;
    std::set<std::uint32_t> m_roundNumbers;
};

} // namespace

bool verifyElectionRecord(const ElectionRecord& record, std::string& failure, VerificationSummary& summary,
                          unsigned threads) {
    // A fresh Verifier for each call, so no state carries over from one record to the next.
    return Verifier(record, threads).run(failure, summary);
}

} // namespace jov::record
