/*
 * Fills a directory row from a result row: the name column, or empty when absent.
 */
#include "DirectoryRow.h"

void DirectoryRow::loadFromResultRow(const ResultRow& row) {
    VeltoSessionBasedObjectListRow::loadFromResultRow(row);
    const auto name = row.find("name");
    m_name = name == row.end() ? std::string() : name->second;
}
