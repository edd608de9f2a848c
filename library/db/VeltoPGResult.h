#pragma once

#include "VeltoTypes.h"

#include <cstdint>
#include <memory>
#include <vector>

struct pg_result;

// Owns one libpq result (PQclear on destruction) and hands its rows out as dictionaries of texts.
class VeltoPGResult {
public:
    // initWithPGResult: takes ownership of the handle (which may be null).
    explicit VeltoPGResult(pg_result* result);
    ~VeltoPGResult();
    VeltoPGResult(const VeltoPGResult&) = delete;
    VeltoPGResult& operator=(const VeltoPGResult&) = delete;
    VeltoPGResult(VeltoPGResult&&) noexcept;
    VeltoPGResult& operator=(VeltoPGResult&&) noexcept;

    OptString valueForColumn(int column, int row) const; // absent out of range
    OptString nameForColumn(int column) const;           // absent out of range
    void addColumn(int column, ResultRow& row, int rowNumber) const;
    void addRowNumber(int rowNumber, std::vector<ResultRow>& results) const;
    std::vector<ResultRow> resultsArray() const; // built anew on every call

    pg_result* result() const { return m_result.get(); }
    void setResult(pg_result* result); // takes ownership; clears the previous one
    std::int32_t resultCount() const { return m_resultCount; }
    void setResultCount(std::int32_t count) { m_resultCount = count; }

private:
    struct Clear {
        void operator()(pg_result* r) const noexcept;
    };
    std::unique_ptr<pg_result, Clear> m_result;
    std::int32_t m_resultCount = 0;
};

// The last row of a result, or absent for an absent result or one without rows.
std::optional<ResultRow> lastRow(const std::shared_ptr<VeltoPGResult>& result);
