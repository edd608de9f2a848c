/*
 * Grows and finishes one round of the public record. appendBallot chains each cast ballot into the
 * round's tracking-code sequence, closeRound fixes the ballot count and aggregates the ballots'
 * ciphertexts, and finishTally stores the trustees' partial decryptions with the totals they
 * combine to. The calls come in that order, each given the context roundContext builds from the
 * record's base hash, its public key and the round's manifest.
 */
#include "ElectionRecord.h"

#include "TrackingCode.h"

namespace jov::record {

RoundContext roundContext(const ElectionRecord& record, const RoundRecord& round) {
    return makeRoundContext(record.baseHash, record.publicKey, round.manifest);
}

std::string appendBallot(const RoundContext& context, RoundRecord& round, const EncryptedBallot& ballot) {
    // The first ballot starts the chain from the round hash and each later one extends the last
    // chain value, so every code depends on all ballots cast before it.
    const Digest previous = round.ballots.empty() ? chainStart(context.roundHash) : round.lastChainValue;
    round.lastChainValue = chainNext(previous, ballotDigest(context, ballot));
    round.ballots.push_back({trackingCode(round.lastChainValue), ballot});
    round.ballotCount = round.ballots.size();
    return round.ballots.back().trackingCode;
}

void closeRound(const RoundContext& context, RoundRecord& round) {
    round.closed = true;
    if (round.ballots.empty()) {
        // An empty round still gets a defined last chain value, so roundTallyHash has something to
        // bind to.
        round.lastChainValue = chainStart(context.roundHash);
    }
    round.ballotCount = round.ballots.size();
    std::vector<EncryptedBallot> ballots;
    ballots.reserve(round.ballots.size());
    for (const RecordedBallot& b : round.ballots) {
        ballots.push_back(b.ballot);
    }
    round.aggregate = aggregateBallots(ballots, round.manifest.candidates.size());
}

Digest roundTallyHash(const RoundContext& context, const RoundRecord& round) {
    return tallyHash(context.roundHash, round.ballotCount, round.lastChainValue);
}

bool finishTally(const ElectionRecord& record, RoundRecord& round, const std::vector<PartialDecryption>& partials,
                 std::string& error) {
    std::vector<std::uint64_t> totals;
    if (!combineDecryptions(round.aggregate, partials, record.manifest.threshold, round.ballotCount, totals, error)) {
        return false;
    }
    // Decryptions and totals are stored only after combining succeeded; on failure the round is
    // left untouched.
    round.decryptions = partials;
    round.totals.clear();
    for (std::size_t c = 0; c < totals.size(); ++c) {
        round.totals.push_back({round.manifest.candidates[c].id, totals[c]});
    }
    round.tallied = true;
    return true;
}

} // namespace jov::record
