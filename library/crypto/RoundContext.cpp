/*
 * Derives the election's base hash and a round's hash from their manifests through domain-tagged
 * transcripts, and turns a RoundContext into a flat byte layout and back. makeRoundContext is the
 * one place the round hash is computed. parseRoundContextBytes reads the stored fields with
 * ByteReader and then calls it, so a stored context never carries a hash of its own and the hash
 * always matches the fields read.
 */
#include "RoundContext.h"

#include "LittleEndian.h"

#include "Transcript.h"

#include <algorithm>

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
    // The count is bound before the candidates, so the length of the list is part of the hash as
    // well as its entries.
    t.addNumber("candidates", round.candidates.size());
    for (const RoundCandidate& c : round.candidates) {
        // Ids are hashed as their 32-bit two's-complement pattern, the same value
        // roundContextBytes writes.
        t.addNumber("candidate-id", static_cast<std::uint32_t>(c.id)).addText("candidate-name", c.name);
    }
    return RoundContext{baseHash, publicKey, round, t.digest()};
}

namespace {

// Grows the buffer by four bytes and writes v into them little-endian; 7 gives 07 00 00 00.
void putUint32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.resize(out.size() + 4);
    putLittleEndian<4>(out.data() + out.size() - 4, v);
}

// Reads from the front of `bytes`, or says it ran out.
class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}
    bool take(std::size_t n, std::span<const std::uint8_t>& out) {
        // m_at never passes the end, so the subtraction cannot wrap, and comparing the remainder
        // rather than m_at + n keeps a huge n from overflowing.
        if (m_bytes.size() - m_at < n) {
            return false;
        }
        out = m_bytes.subspan(m_at, n);
        m_at += n;
        return true;
    }
    bool uint32(std::uint32_t& v) {
        std::span<const std::uint8_t> b;
        if (!take(4, b)) {
            return false;
        }
        v = static_cast<std::uint32_t>(getLittleEndian<4>(b.data()));
        return true;
    }
    bool done() const { return m_at == m_bytes.size(); }

private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_at = 0;
};

} // namespace

// A fixed 64-byte head of base hash and key, then the counts, then each candidate with its name
// length-prefixed, so the reader can split names without a separator.
std::vector<std::uint8_t> roundContextBytes(const RoundContext& context) {
    std::vector<std::uint8_t> out(context.baseHash.begin(), context.baseHash.end());
    out.insert(out.end(), context.publicKey.bytes().begin(), context.publicKey.bytes().end());
    putUint32(out, context.round.round);
    putUint32(out, context.round.allowance);
    putUint32(out, static_cast<std::uint32_t>(context.round.candidates.size()));
    for (const RoundCandidate& c : context.round.candidates) {
        putUint32(out, static_cast<std::uint32_t>(c.id));
        putUint32(out, static_cast<std::uint32_t>(c.name.size()));
        out.insert(out.end(), c.name.begin(), c.name.end());
    }
    return out;
}

bool parseRoundContextBytes(std::span<const std::uint8_t> bytes, RoundContext& out, std::string& error) {
    ByteReader in(bytes);
    std::span<const std::uint8_t> baseHash;
    std::span<const std::uint8_t> key;
    RoundManifest round;
    std::uint32_t count = 0;
    Point publicKey;
    // The whole head is read before the key is checked, so a short input is reported as cut short
    // rather than as a bad key.
    if (!in.take(32, baseHash) || !in.take(32, key) || !in.uint32(round.round) || !in.uint32(round.allowance) ||
        !in.uint32(count)) {
        error = "the round's context is cut short";
        return false;
    }
    if (!Point::fromBytes(key, publicKey)) {
        error = "the round's public key is not a group element";
        return false;
    }
    // count comes from the input, and the loop stops at the first candidate whose bytes run out,
    // so a large count with a short body fails as cut short.
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t id = 0;
        std::uint32_t length = 0;
        std::span<const std::uint8_t> name;
        if (!in.uint32(id) || !in.uint32(length) || !in.take(length, name)) {
            error = "the round's context is cut short";
            return false;
        }
        // The id's bit pattern is read back as signed: FF FF FF FF becomes -1, as it was written.
        round.candidates.push_back({static_cast<std::int32_t>(id), std::string(name.begin(), name.end())});
    }
    // Leftover bytes mean another shape, so they are refused rather than ignored.
    if (!in.done()) {
        error = "the round's context has bytes after its last candidate";
        return false;
    }
    Digest hash{};
    std::copy(baseHash.begin(), baseHash.end(), hash.begin());
    // out is assigned only here, so on any failure the caller's context is left as it was.
    out = makeRoundContext(hash, publicKey, round);
    return true;
}

} // namespace jov::crypto
