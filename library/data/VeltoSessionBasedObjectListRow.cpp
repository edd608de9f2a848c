/*
 * Gives every list row its base behaviour: the ID comes from the result row's "id" column, its
 * decimal text is what rows sort and filter by, and compare() orders two rows by those texts.
 */
#include "VeltoSessionBasedObjectListRow.h"

#include "VeltoIntValue.h"

#include <string>

void VeltoSessionBasedObjectListRow::loadFromResultRow(const ResultRow& row) {
    auto it = row.find("id");
    setID(it == row.end() ? 0 : veltoIntValue(std::string_view(it->second)));
}

OptString VeltoSessionBasedObjectListRow::stringForComparingAndFiltering() const {
    return std::to_string(ID());
}

std::weak_ordering VeltoSessionBasedObjectListRow::compare(const VeltoSessionBasedObjectListRow& other) const {
    const OptString mine = stringForComparingAndFiltering();
    if (!mine) {
        return std::weak_ordering::equivalent;
    }
    const OptString theirs = other.stringForComparingAndFiltering();
    // Here only this row has text, so the other row, having none, sorts first.
    if (!theirs) {
        return std::weak_ordering::greater;
    }
    // std::string compares as unsigned bytes, which for UTF-8 is character-code order.
    const int c = mine->compare(*theirs);
    return c < 0 ? std::weak_ordering::less : c > 0 ? std::weak_ordering::greater : std::weak_ordering::equivalent;
}
