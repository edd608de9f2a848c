/*
 * Builds a labelled, length-prefixed BLAKE2b input item by item and draws scalar challenges or
 * digests from it. Every add goes through add(label, bytes), which frames the item before absorb
 * feeds it to the running state, and the constructor's domain item always comes first. challenge
 * and digest finalize a copy of the state, so a transcript can keep growing after either is read.
 */
#include "Transcript.h"

#include "LittleEndian.h"

namespace jov::crypto {

namespace {

std::array<std::uint8_t, 8> littleEndian(std::uint64_t v) {
    std::array<std::uint8_t, 8> out{};
    putLittleEndian<8>(out.data(), v);
    return out;
}

std::span<const std::uint8_t> textBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

} // namespace

Transcript::Transcript(std::string_view domain) {
    crypto_generichash_init(&m_state, nullptr, 0, 64);
    addText("domain", domain);
}

void Transcript::absorb(std::span<const std::uint8_t> bytes) {
    crypto_generichash_update(&m_state, bytes.data(), bytes.size());
}

Transcript& Transcript::add(std::string_view label, std::span<const std::uint8_t> value) {
    const auto labelLength = littleEndian(label.size());
    // Only the low four bytes of the 8-byte encoding are absorbed, which gives the u32le label
    // length; the value length keeps all eight.
    absorb(std::span(labelLength).first(4));
    absorb(textBytes(label));
    absorb(littleEndian(value.size()));
    absorb(value);
    return *this;
}

Transcript& Transcript::addNumber(std::string_view label, std::uint64_t value) {
    return add(label, littleEndian(value));
}

Transcript& Transcript::addText(std::string_view label, std::string_view text) {
    return add(label, textBytes(text));
}

Scalar Transcript::challenge() const {
    // Finalizing a copy leaves m_state open, so challenge can be called again or more items added.
    crypto_generichash_state state = m_state;
    std::array<std::uint8_t, 64> wide{};
    crypto_generichash_final(&state, wide.data(), wide.size());
    Scalar c = Scalar::fromWide(wide);
    sodium_memzero(&state, sizeof state);
    return c;
}

Digest Transcript::digest() const {
    // The state was opened for 64-byte output; a 32-byte digest needs its own parameter block, so it hashes the
    // 64-byte output once more. Written down in the header's layout as: digest = BLAKE2b-256(BLAKE2b-512(input)).
    crypto_generichash_state state = m_state;
    std::array<std::uint8_t, 64> wide{};
    crypto_generichash_final(&state, wide.data(), wide.size());
    Digest d{};
    crypto_generichash(d.data(), d.size(), wide.data(), wide.size(), nullptr, 0);
    return d;
}

} // namespace jov::crypto
