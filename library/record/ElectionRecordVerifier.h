#pragma once

#include "ElectionRecord.h"

#include <string>

namespace jov::record {

// What a verification looked at.
struct VerificationSummary {
    std::size_t trustees = 0;
    std::size_t rounds = 0;
    std::size_t ballots = 0;
    std::size_t talliedRounds = 0;
};

// Checks a published record from its own contents alone, in this order, and stops at the first failure with a
// sentence naming the item and why:
//  - the election: the base hash follows from the manifest; n trustees numbered 1..n, threshold within 1..n; each
//    trustee's commitment proofs, its verification key (from all commitments) and its key-share proof; the public
//    key is the product of the trustees' first commitments;
//  - each round: its number appears once and its candidates' ids once each; no ballot repeats another (same id or a
//  same ciphertext); each ballot's 0/1 proofs and sum
//    proof, a failing proof found in another ballot being named as copied from it; the tracking-code chain,
//    ballot by ballot; the closing count and last chain value;
//  - each tallied round: the aggregate is the product of the ballots' ciphertexts; each trustee's partial
//    decryption proofs; at least the threshold of distinct trustees; the totals are what they combine to.
// Ballots are checked on `threads` threads (0: one per processor); the failure reported is the first in record
// order whatever the number.
bool verifyElectionRecord(const ElectionRecord& record, std::string& failure, VerificationSummary& summary,
                          unsigned threads = 0);

} // namespace jov::record
