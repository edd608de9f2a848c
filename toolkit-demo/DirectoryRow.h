#pragma once

#include "VeltoSessionBasedObjectListRow.h"

#include <string>

// One person of the directory: an ID and a display name, sorted and searched by the name.
class DirectoryRow : public VeltoSessionBasedObjectListRow {
public:
    using VeltoSessionBasedObjectListRow::VeltoSessionBasedObjectListRow;

    void loadFromResultRow(const ResultRow& row) override;
    OptString stringForComparingAndFiltering() const override { return m_name; }

    const std::string& name() const { return m_name; }
    void setName(std::string name) { m_name = std::move(name); }

private:
    std::string m_name;
};
