/*
 * Decides filter membership by a case-folded substring search that folds only ASCII A–Z, so
 * multi-byte characters compare byte for byte.
 */
#include "VeltoListRowFilter.h"

#include "VeltoSessionBasedObjectListRow.h"

#include <algorithm>

namespace {
char foldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
} // namespace

bool VeltoListRowFilter::containsIgnoringCase(std::string_view haystack, std::string_view needle) {
    // Without this check std::search would report an empty needle as found at the start.
    if (needle.empty()) {
        return false;
    }
    auto it = std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(),
                          [](char a, char b) { return foldAscii(a) == foldAscii(b); });
    return it != haystack.end();
}

bool VeltoListRowFilter::filterMatchesListRow(const VeltoSessionBasedObjectListRow& row) const {
    const OptString text = row.stringForComparingAndFiltering();
    if (!text) {
        return true;
    }
    return m_filter && containsIgnoringCase(*text, *m_filter);
}
