#pragma once

#include "VeltoSessionBasedObjectListRow.h"
#include "VeltoTypes.h"

// One candidate of the current voting session: the inherited ID (the server's key) and the full name, by
// which candidates sort (case-sensitively, by character code) and filter.
class Candidate : public VeltoSessionBasedObjectListRow {
public:
    using VeltoSessionBasedObjectListRow::VeltoSessionBasedObjectListRow;

    // "id" (by the base), then "name" (absent when the row has no such column).
    void loadFromResultRow(const ResultRow& row) override;
    // The name.
    OptString stringForComparingAndFiltering() const override;

    const OptString& name() const { return m_name; }
    void setName(const OptString& name) { m_name = name; }

private:
    OptString m_name;
};
