#pragma once

#include <compare>

// A row within a section of a table, both counted from 0.
struct IndexPath {
    int section = 0;
    int row = 0;
    auto operator<=>(const IndexPath&) const = default;
};
