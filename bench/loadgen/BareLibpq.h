#pragma once

#include <libpq-fe.h>

#include <memory>
#include <string>

// Bare libpq for the measurements that send statements without the database layer: each connection and
// result owned from the moment libpq hands it over.
struct BareFinish {
    void operator()(PGconn* c) const noexcept { PQfinish(c); }
};
struct BareClear {
    void operator()(PGresult* r) const noexcept { PQclear(r); }
};
using BareConnection = std::unique_ptr<PGconn, BareFinish>;
using BareResult = std::unique_ptr<PGresult, BareClear>;

// The last row's value in the named column; empty when there is no row or no such column.
inline std::string bareLastValue(const PGresult* result, const char* column) {
    const int rows = PQntuples(result);
    const int field = PQfnumber(result, column);
    return rows > 0 && field >= 0 ? PQgetvalue(result, rows - 1, field) : "";
}
