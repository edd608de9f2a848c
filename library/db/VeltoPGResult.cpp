/*
 * Owns one libpq result through a unique_ptr whose deleter calls PQclear via VeltoPGLibrary, and
 * records its row count once, at construction. resultsArray visits rows 0 to count-1 through
 * addRowNumber, which visits every column through addColumn, which reads the name and value with
 * range checks. A row becomes a ResultRow mapping column names to texts.
 */
#include "VeltoPGResult.h"

#include "VeltoPGLibrary.h"

#include <algorithm>
#include <utility>

void VeltoPGResult::Clear::operator()(pg_result* r) const noexcept {
    VeltoPGLibrary::shared().clear(r);
}

VeltoPGResult::VeltoPGResult(pg_result* result)
    : m_result(result), m_resultCount(VeltoPGLibrary::shared().ntuples(result)) {}

VeltoPGResult::~VeltoPGResult() = default;

VeltoPGResult::VeltoPGResult(VeltoPGResult&& other) noexcept
    : m_result(std::move(other.m_result)), m_resultCount(std::exchange(other.m_resultCount, 0)) {}

VeltoPGResult& VeltoPGResult::operator=(VeltoPGResult&& other) noexcept {
    // Moving into the unique_ptr first clears any result this object already held.
    m_result = std::move(other.m_result);
    m_resultCount = std::exchange(other.m_resultCount, 0);
    return *this;
}

void VeltoPGResult::setResult(pg_result* result) {
    m_result.reset(result);
}

// Range checks are ours: libpq would also answer null, but it reports every miss through the notice
// processor, which writes to stderr. Values and names are passed on byte for byte; the server sends UTF-8.
OptString VeltoPGResult::valueForColumn(int column, int row) const {
    const PGresult* r = m_result.get();
    if (!r) {
        return std::nullopt;
    }
    const VeltoPGLibrary& pq = VeltoPGLibrary::shared();
    if (row < 0 || row >= pq.ntuples(r) || column < 0 || column >= pq.nfields(r)) {
        return std::nullopt;
    }
    const char* value = pq.getvalue(r, row, column);
    if (!value) {
        return std::nullopt;
    }
    // The length comes from getlength rather than from a scan for the terminating zero, so
    // embedded zero bytes are kept.
    return std::string(value, static_cast<std::size_t>(pq.getlength(r, row, column)));
}

OptString VeltoPGResult::nameForColumn(int column) const {
    const PGresult* r = m_result.get();
    if (!r) {
        return std::nullopt;
    }
    const VeltoPGLibrary& pq = VeltoPGLibrary::shared();
    if (column < 0 || column >= pq.nfields(r)) {
        return std::nullopt;
    }
    const char* name = pq.fname(r, column);
    if (!name) {
        return std::nullopt;
    }
    return std::string(name);
}

void VeltoPGResult::addColumn(int column, ResultRow& row, int rowNumber) const {
    auto name = nameForColumn(column);
    auto value = valueForColumn(column, rowNumber);
    // A row or column that is not there adds nothing (a row holds texts only).
    if (!name || !value) {
        return;
    }
    // Columns with duplicate names share one key, and the later column wins. For SELECT 1 AS x, 2
    // AS x the row holds only x = "2".
    row.insert_or_assign(std::move(*name), std::move(*value));
}

void VeltoPGResult::addRowNumber(int rowNumber, std::vector<ResultRow>& results) const {
    ResultRow row;
    const int columns = VeltoPGLibrary::shared().nfields(m_result.get());
    for (int column = 0; column < columns; ++column) {
        addColumn(column, row, rowNumber);
    }
    results.push_back(std::move(row));
}

std::vector<ResultRow> VeltoPGResult::resultsArray() const {
    std::vector<ResultRow> results;
    // A negative count from setResultCount reserves nothing and makes the loop run zero times.
    results.reserve(static_cast<std::size_t>(std::max(m_resultCount, 0)));
    for (int rowNumber = 0; rowNumber < m_resultCount; ++rowNumber) {
        addRowNumber(rowNumber, results);
    }
    return results;
}

std::optional<ResultRow> lastRow(const std::shared_ptr<VeltoPGResult>& result) {
    if (!result || result->resultCount() <= 0) {
        return std::nullopt;
    }
    std::vector<ResultRow> rows;
    // Only the last row is built. With a resultCount of 3 that is row number 2, and front() is the
    // one row pushed.
    result->addRowNumber(result->resultCount() - 1, rows);
    return std::move(rows.front());
}
