#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace jov::crypto {

// `whenZero` if choice is 0, `whenOne` if it is 1, byte by byte under a mask: the same work and the same memory
// accesses whatever the (secret) choice is. choice must be 0 or 1.
template <std::size_t N>
std::array<std::uint8_t, N> constantTimeSelect(std::uint8_t choice, const std::array<std::uint8_t, N>& whenZero,
                                               const std::array<std::uint8_t, N>& whenOne) {
    const auto mask = static_cast<std::uint8_t>(-static_cast<std::int8_t>(choice & 1u));
    std::array<std::uint8_t, N> out{};
    for (std::size_t i = 0; i < N; ++i) {
        out[i] = static_cast<std::uint8_t>(whenZero[i] ^ (mask & (whenZero[i] ^ whenOne[i])));
    }
    return out;
}

} // namespace jov::crypto
