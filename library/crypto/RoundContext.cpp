#include "RoundContext.h"

#include "Transcript.h"

namespace jov::crypto {

Digest electionBaseHash(const ElectionManifest& manifest) {
    Transcript t("jov/election");
    t.addText("election-id", manifest.electionId).addText("title", manifest.title);
    t.addNumber("trustees", manifest.trustees).addNumber("threshold", manifest.threshold);
    return t.digest();
}

RoundContext makeRoundContext(const Digest& baseHash, const Point& publicKey, const RoundManifest& round) {
    Transcript t("jov/round");
    t.add("base-hash", baseHash).add("public-key", publicKey);
    t.addNumber("round", round.round).addNumber("allowance", round.allowance);
    t.addNumber("candidates", round.candidates.size());
    for (const RoundCandidate& c : round.candidates) {
        t.addNumber("candidate-id", static_cast<std::uint32_t>(c.id)).addText("candidate-name", c.name);
    }
    return RoundContext{baseHash, publicKey, round, t.digest()};
}

} // namespace jov::crypto
