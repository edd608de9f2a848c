#include "ServerTestConnection.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

namespace {
struct ResultClearer {
    void operator()(PGresult* r) const noexcept { PQclear(r); }
};
} // namespace

ServerTestConnection::ServerTestConnection(const std::string& conninfo) : m_conn(PQconnectdb(conninfo.c_str())) {
    if (PQstatus(m_conn) != CONNECTION_OK) {
        m_error = PQerrorMessage(m_conn);
    }
}

ServerTestConnection::~ServerTestConnection() {
    PQfinish(m_conn);
}

bool ServerTestConnection::ok() const {
    return PQstatus(m_conn) == CONNECTION_OK;
}

std::optional<std::vector<ResultRow>> ServerTestConnection::query(const std::string& sql) {
    std::unique_ptr<PGresult, ResultClearer> res(PQexec(m_conn, sql.c_str()));
    const auto status = PQresultStatus(res.get());
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        m_error = PQerrorMessage(m_conn);
        const char* state = res ? PQresultErrorField(res.get(), PG_DIAG_SQLSTATE) : nullptr;
        m_sqlState = state ? state : "";
        return std::nullopt;
    }
    m_error.clear();
    m_sqlState.clear();
    std::vector<ResultRow> rows;
    for (int r = 0; r < PQntuples(res.get()); ++r) {
        ResultRow row;
        for (int c = 0; c < PQnfields(res.get()); ++c) {
            row[PQfname(res.get(), c)] = PQgetvalue(res.get(), r, c);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<ResultRow> ServerTestConnection::rows(const std::string& sql) {
    auto result = query(sql);
    if (!result) {
        ADD_FAILURE() << "statement failed: " << sql << "\n" << m_error;
        return {};
    }
    return *result;
}

ResultRow ServerTestConnection::lastRow(const std::string& sql) {
    auto all = rows(sql);
    return all.empty() ? ResultRow{} : all.back();
}
