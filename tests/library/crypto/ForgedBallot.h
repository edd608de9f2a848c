#pragma once

#include "EncryptedBallot.h"

#include <cstdint>
#include <vector>

// A ballot a cheating device could make: any values (negative ones too), each with a 0/1 proof made as if it
// were its lowest bit, and the sum proof made honestly for the values' nonce sum. Only values that are really 0
// or 1 and add up to the allowance give a ballot that verifies.
inline jov::crypto::EncryptedBallot forgeBallot(const jov::crypto::RoundContext& context,
                                                const std::vector<std::int64_t>& values, std::uint8_t id = 7) {
    using namespace jov::crypto;
    EncryptedBallot ballot;
    ballot.id[0] = id;
    Scalar nonceSum;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const Scalar r = Scalar::random();
        const Scalar m = values[i] < 0 ? -Scalar::fromUint(static_cast<std::uint64_t>(-values[i]))
                                       : Scalar::fromUint(static_cast<std::uint64_t>(values[i]));
        const Ciphertext ct{Point::mulBase(r), Point::mulBase(m) + context.publicKey.mul(r)};
        const auto claimed = static_cast<std::uint8_t>(values[i] & 1);
        ballot.selections.push_back(
            {ct, proveZeroOrOne(selectionBinding(context, ballot.id, i), context.publicKey, ct, claimed, r)});
        nonceSum = nonceSum + r;
    }
    ballot.sumProof = proveEqualLogs(sumBinding(context, ballot.id), Point::mulBase(nonceSum), context.publicKey,
                                     context.publicKey.mul(nonceSum), nonceSum);
    return ballot;
}
