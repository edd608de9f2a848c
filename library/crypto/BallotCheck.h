#pragma once

// The ballot check for C callers (the server's extension, in the transaction that stores a ballot): the same
// code as verifyBallot and the tracking-code chain, behind a C interface that takes bytes and never throws.
// Inputs are the byte forms of RoundContext.h (roundContextBytes) and EncryptedBallot.h (ballotBytes).

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// 1 when the ballot's every proof holds for the round; then `digest` (32 bytes) is the ballot's digest, which
// continues the round's chain. 0 otherwise, with a sentence in `why` (always NUL-terminated, cut to whyLength).
int jov_check_ballot(const unsigned char* context, size_t contextLength, const unsigned char* ballot,
                     size_t ballotLength, unsigned char digest[32], char* why, size_t whyLength);

// The first chain value of a round (1), or 0 when the context cannot be read.
int jov_chain_start(const unsigned char* context, size_t contextLength, unsigned char start[32]);

// The chain value after `previous` for a ballot of digest `digest`, and its tracking code
// ("XXXX-XXXX-XXXX-XXXX" and a NUL: 20 bytes).
void jov_chain_next(const unsigned char previous[32], const unsigned char digest[32], unsigned char next[32],
                    char code[20]);

#ifdef __cplusplus
}
#endif
