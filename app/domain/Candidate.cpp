/*
 * Fills a candidate from a server row and offers its name for sorting and filtering.
 */
#include "Candidate.h"

void Candidate::loadFromResultRow(const ResultRow& row) {
    VeltoSessionBasedObjectListRow::loadFromResultRow(row);
    setName(valueInRow(row, "name"));
}

OptString Candidate::stringForComparingAndFiltering() const {
    return m_name;
}
