#pragma once

#include "VeltoTypes.h"

#include <string_view>
#include <utility>

class VeltoSessionBasedObjectListRow;

// The test by which filtered copies of a list are made (VeltoSessionBasedDataSource::listUsingFilter).
class VeltoListRowFilter {
public:
    explicit VeltoListRowFilter(OptString filter = std::nullopt) : m_filter(std::move(filter)) {}

    const OptString& filter() const { return m_filter; }
    void setFilter(const OptString& filter) { m_filter = filter; }

    // A row passes when its stringForComparingAndFiltering holds the filter text anywhere, ASCII letters
    // compared without regard to case (other characters exactly). A row without text always passes; an
    // empty (or absent) filter occurs nowhere, so it passes no other row.
    bool filterMatchesListRow(const VeltoSessionBasedObjectListRow& row) const;

    // Whether `needle` occurs in `haystack`, ASCII letters compared without regard to case; never for an
    // empty needle.
    static bool containsIgnoringCase(std::string_view haystack, std::string_view needle);

private:
    OptString m_filter;
};
