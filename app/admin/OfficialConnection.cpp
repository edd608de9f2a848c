/*
 * Wraps libpq for the officials' tool. open connects from paired keyword and value arrays and
 * returns the object only when the connection is up; otherwise it returns null with the first line
 * of libpq's message. query sends each statement through PQexecParams with every value as a text
 * parameter, and turns the result into rows keyed by column name, with SQL NULL as an absent
 * value. A failed statement leaves the server's primary message and SQLSTATE for lastError and
 * lastSqlState. Results are freed by a unique_ptr deleter and the connection by PQfinish.
 */
#include "OfficialConnection.h"

#include <libpq-fe.h>

#include <array>

namespace {
struct ClearResult {
    void operator()(PGresult* r) const noexcept { PQclear(r); }
};
using ResultHandle = std::unique_ptr<PGresult, ClearResult>;

// libpq's messages end in a newline and may run to more lines, so only the text before the first
// newline is kept; text without a newline comes back whole.
std::string firstLine(std::string text) {
    const auto end = text.find('\n');
    return end == std::string::npos ? text : text.substr(0, end);
}
} // namespace

void OfficialConnection::Finish::operator()(pg_conn* c) const noexcept {
    PQfinish(c);
}

std::unique_ptr<OfficialConnection> OfficialConnection::open(const Target& target, std::string& error) {
    // Keyword/value arrays: no connection string is built, so no value needs quoting.
    // Several addresses (a primary and its standby): the one that takes writes, as the officials' steps write.
    const char* const sessionAttrs = target.address.find(',') != std::string::npos ? "read-write" : "";
    // Both arrays end in nullptr, which is how PQconnectdbParams finds their end, and each keyword
    // pairs with the value at the same index, so the two lists must keep the same order.
    const std::array<const char*, 12> keywords = {"host",
                                                  "port",
                                                  "dbname",
                                                  "user",
                                                  "password",
                                                  "sslmode",
                                                  "sslrootcert",
                                                  "connect_timeout",
                                                  "application_name",
                                                  "client_encoding",
                                                  "target_session_attrs",
                                                  nullptr};
    // An empty value (no sslrootcert) is left out by libpq.
    const std::array<const char*, 12> values = {target.address.c_str(),
                                                target.port.c_str(),
                                                target.database.c_str(),
                                                target.user.c_str(),
                                                target.password.c_str(),
                                                target.sslmode.c_str(),
                                                target.sslrootcert.c_str(),
                                                "15",
                                                "jov-admin",
                                                "UTF8",
                                                sessionAttrs,
                                                nullptr};
    // The last argument, 0, means the database name is only a name and is never read as a
    // connection string. A failed connection still yields an object whose status says why, and
    // Finish frees it when `connection` goes out of scope.
    std::unique_ptr<OfficialConnection> connection(
        new OfficialConnection(PQconnectdbParams(keywords.data(), values.data(), 0)));
    if (!connection->m_connection) {
        error = "Out of memory.";
        return nullptr;
    }
    if (PQstatus(connection->m_connection.get()) != CONNECTION_OK) {
        error = firstLine(PQerrorMessage(connection->m_connection.get()));
        return nullptr;
    }
    return connection;
}

OfficialConnection::~OfficialConnection() = default;

bool OfficialConnection::isConnected() const {
    return PQstatus(m_connection.get()) == CONNECTION_OK;
}

std::optional<std::vector<AdminRow>> OfficialConnection::query(const std::string& sql,
                                                               const std::vector<OptString>& params) {
    // A nullptr entry is how libpq receives SQL NULL; the c_str pointers stay valid because
    // `params` outlives the call.
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const OptString& p : params) {
        values.push_back(p ? p->c_str() : nullptr);
    }
    // No parameter types are given, so the server infers them, and parameters and results travel
    // as text, which is the final 0.
    ResultHandle result(PQexecParams(m_connection.get(), sql.c_str(), static_cast<int>(values.size()), nullptr,
                                     values.data(), nullptr, nullptr, 0));
    // A null result means libpq produced none at all, and it is handled like any fatal error.
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        const char* primary = result ? PQresultErrorField(result.get(), PG_DIAG_MESSAGE_PRIMARY) : nullptr;
        const char* state = result ? PQresultErrorField(result.get(), PG_DIAG_SQLSTATE) : nullptr;
        // For a refusal, the primary field holds the function's own words; without a result or
        // field, the connection's message is used instead.
        m_lastError = primary ? primary : firstLine(PQerrorMessage(m_connection.get()));
        m_lastSqlState = state ? state : "";
        return std::nullopt;
    }
    std::vector<AdminRow> rows;
    const int columns = PQnfields(result.get());
    for (int r = 0; r < PQntuples(result.get()); ++r) {
        AdminRow row;
        for (int c = 0; c < columns; ++c) {
            // Columns with the same name in one result share one key, and the later column's value
            // replaces the earlier one.
            row[PQfname(result.get(), c)] =
                PQgetisnull(result.get(), r, c) ? OptString{} : OptString{PQgetvalue(result.get(), r, c)};
        }
        rows.push_back(std::move(row));
    }
    m_lastError.clear();
    return rows;
}
