/*
 * Builds a round's hash chain of ballots, turns chain values into short readable codes, and brings
 * typed codes back to the printed form so that two spellings of one code normalise to the same
 * string.
 */
#include "TrackingCode.h"

#include "Transcript.h"

namespace jov::crypto {

namespace {

constexpr std::string_view kAlphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
constexpr std::size_t kCharacters = 16;

} // namespace

Digest chainStart(const Digest& roundHash) {
    return Transcript("jov/chain-start").add("round-hash", roundHash).digest();
}

Digest chainNext(const Digest& previous, const Digest& ballotDigest) {
    return Transcript("jov/chain").add("previous", previous).add("ballot", ballotDigest).digest();
}

std::string trackingCode(const Digest& chainValue) {
    std::string code;
    // 16 characters of 5 bits: the first 10 bytes, most significant bit first.
    for (std::size_t i = 0; i < kCharacters; ++i) {
        // Character i uses bits 5i to 5i+4, crossing byte boundaries: a first byte of 0xFF gives
        // 11111 = 31 for the first character, which is 'Z'.
        std::size_t bit = i * 5;
        unsigned value = 0;
        for (int k = 0; k < 5; ++k, ++bit) {
            value = (value << 1) | ((chainValue[bit / 8] >> (7 - bit % 8)) & 1u);
        }
        // A dash before characters 4, 8 and 12 gives 19 characters in all.
        if (i > 0 && i % 4 == 0) {
            code.push_back('-');
        }
        code.push_back(kAlphabet[value]);
    }
    return code;
}

std::string normaliseTrackingCode(std::string_view typed) {
    std::string plain;
    for (char c : typed) {
        if (c == ' ' || c == '-') {
            continue;
        }
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
        // This runs after upper-casing, so o, i and l are mapped too; U has no mapping and is
        // refused below.
        c = c == 'O' ? '0' : (c == 'I' || c == 'L') ? '1' : c;
        if (kAlphabet.find(c) == std::string_view::npos) {
            return {};
        }
        plain.push_back(c);
    }
    if (plain.size() != kCharacters) {
        return {};
    }
    std::string code;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        if (i > 0 && i % 4 == 0) {
            code.push_back('-');
        }
        code.push_back(plain[i]);
    }
    return code;
}

} // namespace jov::crypto
