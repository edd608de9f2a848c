#pragma once

#include <cstddef>
#include <cstdint>

namespace jov::crypto {

// The byte layouts of this library write integers little-endian, in `Bytes` bytes.
template <std::size_t Bytes> void putLittleEndian(std::uint8_t* out, std::uint64_t v) {
    for (std::size_t i = 0; i < Bytes; ++i) {
        out[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

template <std::size_t Bytes> std::uint64_t getLittleEndian(const std::uint8_t* in) {
    std::uint64_t v = 0;
    for (std::size_t i = Bytes; i-- > 0;) {
        v = (v << 8) | in[i];
    }
    return v;
}

} // namespace jov::crypto
