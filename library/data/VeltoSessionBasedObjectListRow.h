#pragma once

#include "VeltoSessionBasedObject.h"
#include "VeltoTypes.h"

#include <compare>
#include <cstdint>

// One row of a list loaded from a query result: its integer ID, how it fills itself from a result row, and
// the text by which rows are sorted and filtered. Rows are shared, never copied: the same row object may be
// in a list, in its selection and in a second list at once; identity is pointer identity.
class VeltoSessionBasedObjectListRow : public VeltoSessionBasedObject {
public:
    using VeltoSessionBasedObject::VeltoSessionBasedObject;

    // Reads the "id" column as a decimal integer (veltoIntValue: a missing column or no number gives 0).
    // Overrides call the base first, then read their own columns.
    virtual void loadFromResultRow(const ResultRow& row);
    // The text rows are sorted and filtered by; the base gives the ID in decimal ("-3"). May be absent.
    virtual OptString stringForComparingAndFiltering() const;
    // Compares the two rows' texts byte by byte (UTF-8, so by character code): case-sensitive, no locale;
    // "Z..." before "a...", and with the base text "10" before "9". less = this row first. A receiver
    // without text compares as equivalent; another row without text sorts first.
    virtual std::weak_ordering compare(const VeltoSessionBasedObjectListRow& other) const;

    std::int32_t ID() const { return m_ID; }
    void setID(std::int32_t ID) { m_ID = ID; }

private:
    std::int32_t m_ID = 0;
};
