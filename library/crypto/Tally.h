#pragma once

#include "EncryptedBallot.h"

#include <cstdint>
#include <string>
#include <vector>

namespace jov::crypto {

// The homomorphic tally of a round: the candidates' ciphertexts multiplied over every ballot (placeholders are
// never added up nor decrypted). Work is spread over `threads` threads (0: one per processor); the result does
// not depend on it.
std::vector<Ciphertext> aggregateBallots(const std::vector<EncryptedBallot>& ballots, std::size_t candidates,
                                         unsigned threads = 0);

// What a trustee's partial decryptions are bound to: the round and the exact set of ballots it decrypts (their
// number and the last chain value of the tracking codes). Changing the ballots afterwards invalidates every
// trustee's proof.
Digest tallyHash(const Digest& roundHash, std::uint64_t ballotCount, const Digest& lastChainValue);

// Trustee i's share of the decryption of each aggregate ciphertext: D = α^{x_i}, with a Chaum–Pedersen proof that
// log_g Y_i = log_α D (Y_i its verification key).
struct PartialDecryption {
    std::uint32_t trustee = 0;
    std::vector<Point> shares;
    std::vector<EqualityProof> proofs;
};

Transcript decryptionBinding(const Digest& tallyHash, std::uint32_t trustee, std::size_t candidate);
PartialDecryption partialDecrypt(const Digest& tallyHash, std::uint32_t trustee, const Scalar& keyShare,
                                 const std::vector<Ciphertext>& aggregate);
// True when every share's proof holds against Y_i; otherwise `failed` is the first candidate index whose doesn't.
bool verifyPartialDecryption(const Digest& tallyHash, const Point& verificationKey,
                             const std::vector<Ciphertext>& aggregate, const PartialDecryption& partial,
                             std::size_t& failed);

// λ_i = Π_{j∈S, j≠i} j / (j − i) mod ℓ: the weight of trustee i's share in a combination of the set S.
Scalar lagrangeCoefficient(std::uint32_t trustee, const std::vector<std::uint32_t>& set);

// Combines k partial decryptions (the first `threshold` of distinct trustees) into the totals:
// g^{total} = β / Π_i D_i^{λ_i}, then total by a bounded discrete log up to `maxTotal` (the number of ballots).
// False with a reason when there are fewer than `threshold` distinct trustees, a share is missing, or a total is
// not within 0..maxTotal (which is what k−1 shares, or a wrong share, give).
bool combineDecryptions(const std::vector<Ciphertext>& aggregate, const std::vector<PartialDecryption>& partials,
                        std::uint32_t threshold, std::uint64_t maxTotal, std::vector<std::uint64_t>& totals,
                        std::string& error);

} // namespace jov::crypto
