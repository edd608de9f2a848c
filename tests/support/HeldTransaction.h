#pragma once

#include "PgTestCluster.h"

#include <libpq-fe.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

// Runs `sql` on `connection` the way a device's login can keep a transaction open although it may not begin
// one: in pipeline mode, the statement flushed but no Sync after it. The server runs the statement and keeps
// its implicit transaction, with the transaction's locks, open until a Sync comes or the connection ends.
// The rows of the statement, or absent with `error` set.
inline std::optional<std::vector<ResultRow>> runHoldingTransaction(PGconn* connection, const std::string& sql,
                                                                   std::string& error) {
    if (PQenterPipelineMode(connection) != 1 ||
        PQsendQueryParams(connection, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0) != 1 ||
        PQsendFlushRequest(connection) != 1 || PQflush(connection) != 0) {
        error = PQerrorMessage(connection);
        return std::nullopt;
    }
    std::unique_ptr<PGresult, decltype(&PQclear)> result(PQgetResult(connection), &PQclear);
    if (!result || PQresultStatus(result.get()) != PGRES_TUPLES_OK) {
        error = result ? PQresultErrorMessage(result.get()) : PQerrorMessage(connection);
        return std::nullopt;
    }
    std::vector<ResultRow> rows;
    for (int row = 0; row < PQntuples(result.get()); ++row) {
        ResultRow values;
        for (int column = 0; column < PQnfields(result.get()); ++column) {
            values[PQfname(result.get(), column)] = PQgetvalue(result.get(), row, column);
        }
        rows.push_back(std::move(values));
    }
    // The end of this statement's results; the pipeline stays open, and with it the transaction.
    PQclear(PQgetResult(connection));
    return rows;
}
