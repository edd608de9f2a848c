/*
 * Parses a leading signed decimal into a 32-bit integer that saturates at the range ends; the
 * optional-text overload answers 0 when the text is absent.
 */
#include "VeltoIntValue.h"

#include <limits>

std::int32_t veltoIntValue(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Accumulate in 64 bits and stop growing once past the 32-bit range, so any number of digits is safe.
    constexpr std::int64_t limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    std::int64_t magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Once magnitude exceeds 2147483648 it is frozen, so it stays at most 21474836489 and
        // cannot overflow. 2147483648 itself is reachable, so "-2147483648" yields the 32-bit
        // minimum exactly while "2147483648" clamps to 2147483647.
        if (magnitude <= limit) {
            magnitude = magnitude * 10 + (text[i] - '0');
        }
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<std::int32_t>::max()) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (value < std::numeric_limits<std::int32_t>::min()) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(value);
}

std::int32_t veltoIntValue(const OptString& text) {
    return text ? veltoIntValue(std::string_view(*text)) : 0;
}
