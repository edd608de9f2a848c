#pragma once

#include <map>
#include <optional>
#include <string>

// Text that may be absent. Absent and empty stay distinguishable wherever behaviour tells them apart.
using OptString = std::optional<std::string>;

// One row of a query result: column name (as the server names it) -> value in the server's text form.
// An SQL NULL arrives as the empty text.
using ResultRow = std::map<std::string, std::string>;

// The value of `key` in `row`, or absent when the row is absent or lacks the column.
inline OptString valueInRow(const std::optional<ResultRow>& row, const std::string& key) {
    if (!row) {
        return std::nullopt;
    }
    auto it = row->find(key);
    if (it == row->end()) {
        return std::nullopt;
    }
    return it->second;
}
