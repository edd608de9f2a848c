/*
 * Exposes ballot checking and the ballot chain to C callers through return codes and fixed 32-byte
 * buffers. jov_check_ballot parses the round context and the ballot, verifies the ballot and
 * writes its digest. jov_chain_start derives the chain's first value from the round hash.
 * jov_chain_next combines a previous chain value with a digest into the next value and its
 * tracking code. The first two return 1 on success and 0 otherwise, catching any exception.
 */
#include "BallotCheck.h"

#include "EncryptedBallot.h"
#include "TrackingCode.h"

#include <cstring>

namespace {

using namespace jov::crypto;

// Copies at most length-1 bytes and then a NUL, so a buffer of 8 takes the first 7 characters of a
// longer reason; a null buffer or a length of 0 writes nothing.
void say(char* why, std::size_t length, const std::string& text) {
    if (why != nullptr && length > 0) {
        const std::size_t n = std::min(length - 1, text.size());
        std::memcpy(why, text.data(), n);
        why[n] = '\0';
    }
}

} // namespace

// Nothing may unwind into C: an allocation failure is a refusal like any other.
int jov_check_ballot(const unsigned char* context, size_t contextLength, const unsigned char* ballot,
                     size_t ballotLength, unsigned char digest[32], char* why, size_t whyLength) {
    try {
        if (!initialiseCrypto()) {
            say(why, whyLength, "the cryptographic library cannot start");
            return 0;
        }
        RoundContext round;
        EncryptedBallot parsed;
        std::string error;
        if (!parseRoundContextBytes({context, contextLength}, round, error) ||
            !parseBallotBytes({ballot, ballotLength}, parsed, error)) {
            say(why, whyLength, error);
            return 0;
        }
        BallotFault fault;
        if (!verifyBallot(round, parsed, fault)) {
            say(why, whyLength, "ballot refused: " + fault.reason);
            return 0;
        }
        const Digest d = ballotDigest(round, parsed);
        // The digest buffer is written only on success; on every refusal it keeps whatever the
        // caller put there.
        std::memcpy(digest, d.data(), d.size());
        // On success the caller's buffer holds an empty string rather than its old text.
        say(why, whyLength, "");
        return 1;
    } catch (...) {
        say(why, whyLength, "the ballot could not be checked (out of memory)");
        return 0;
    }
}

int jov_chain_start(const unsigned char* context, size_t contextLength, unsigned char start[32]) {
    try {
        RoundContext round;
        std::string error;
        if (!initialiseCrypto() || !parseRoundContextBytes({context, contextLength}, round, error)) {
            return 0;
        }
        const Digest d = chainStart(round.roundHash);
        std::memcpy(start, d.data(), d.size());
        return 1;
    } catch (...) {
        return 0;
    }
}

void jov_chain_next(const unsigned char previous[32], const unsigned char digest[32], unsigned char next[32],
                    char code[20]) {
    Digest p{};
    Digest d{};
    std::memcpy(p.data(), previous, 32);
    std::memcpy(d.data(), digest, 32);
    const Digest n = chainNext(p, d);
    std::memcpy(next, n.data(), n.size());
    try {
        const std::string c = trackingCode(n);
        std::memcpy(code, c.c_str(), c.size() + 1);
    } catch (...) {
        code[0] = '\0'; // the chain value is written; only the readable form is missing
    }
}
