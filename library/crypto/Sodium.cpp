/*
 * Starts libsodium once and converts bytes to and from hexadecimal with libsodium's helpers.
 */
#include "Sodium.h"

#include <sodium.h>

namespace jov::crypto {

bool initialiseCrypto() {
    // sodium_init is itself thread-safe and returns 1 when it had already run.
    static const bool ok = sodium_init() >= 0;
    return ok;
}

std::string toHex(std::span<const std::uint8_t> bytes) {
    // One extra byte for the terminating NUL that sodium_bin2hex writes, which is dropped again
    // afterwards.
    std::string out(bytes.size() * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), bytes.data(), bytes.size());
    out.pop_back();
    return out;
}

bool fromHex(std::string_view hex, std::span<std::uint8_t> out) {
    if (hex.size() != out.size() * 2) {
        return false;
    }
    std::size_t written = 0;
    const char* end = nullptr;
    // With no characters to ignore, any non-hex character stops the parse early, and the end check
    // refuses that.
    return sodium_hex2bin(out.data(), out.size(), hex.data(), hex.size(), nullptr, &written, &end) == 0 &&
           written == out.size() && end == hex.data() + hex.size();
}

bool fromHex(std::string_view hex, std::vector<std::uint8_t>& out) {
    // An odd length is refused before out is resized.
    if (hex.size() % 2 != 0) {
        return false;
    }
    out.resize(hex.size() / 2);
    return fromHex(hex, std::span<std::uint8_t>(out));
}

} // namespace jov::crypto
