#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace jov::crypto {

// A 32-byte BLAKE2b digest (base hash, round hash, ballot digest, chain value).
using Digest = std::array<std::uint8_t, 32>;

// Starts libsodium once per process (safe to call from any thread, any number of times). Every other function of
// this library assumes it has returned true.
bool initialiseCrypto();

// Lower-case hexadecimal, and back. fromHex accepts exactly 2 × out.size() hex digits.
std::string toHex(std::span<const std::uint8_t> bytes);
bool fromHex(std::string_view hex, std::span<std::uint8_t> out);
bool fromHex(std::string_view hex, std::vector<std::uint8_t>& out);

} // namespace jov::crypto
