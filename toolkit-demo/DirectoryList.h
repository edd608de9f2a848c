#pragma once

#include "VeltoSessionBasedDataSource.h"

// The directory: people in sections by the first letter of their name, with the A-Z index.
class DirectoryList : public VeltoSessionBasedDataSource {
public:
    using VeltoSessionBasedDataSource::VeltoSessionBasedDataSource;

    // Every pairing of a first name with a last name of the organisation's register of individuals: a few
    // thousand names from one real table, read through the session.
    static constexpr const char* directoryQuery =
        "SELECT row_number() OVER (ORDER BY f.id, l.id) AS id, f.firstname || ' ' || l.lastname AS name "
        "FROM fmindividual f CROSS JOIN fmindividual l "
        "WHERE f.firstname IS NOT NULL AND l.lastname IS NOT NULL AND f.id <> l.id";

    void loadDirectory() { buildListWithSQLQuery(directoryQuery); }

    std::string keyForListRow(const ListRowPtr& row) const override;
    ListRowPtr newListRow() override;
    void formatUITableViewCell(TableViewCell& cell, const ListRowPtr& row) override;

protected:
    void setupObject() override;
};
