#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

// A property every input must keep. A violation aborts, which libFuzzer reports as a crash and saves the input.
inline void fuzzCheck(bool holds, std::string_view property) {
    if (!holds) {
        std::fprintf(stderr, "Property violated: %.*s\n", static_cast<int>(property.size()), property.data());
        std::abort();
    }
}
