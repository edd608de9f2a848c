/*
 * Wraps one libpq connection for tests. The constructor connects and keeps any failure text.
 * query() runs SQL through PgTestCluster::query and records the error and SQLSTATE of a failure;
 * rows() and lastRow() turn that failure into a test failure. openDevice() and actingAs() build
 * such a connection, and actingAs() also takes on a role's settings and identity.
 */
#include "ServerTestConnection.h"

#include "PgTestCluster.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

ServerTestConnection::ServerTestConnection(const std::string& conninfo) : m_conn(PQconnectdb(conninfo.c_str())) {
    if (PQstatus(m_conn) != CONNECTION_OK) {
        m_error = PQerrorMessage(m_conn);
    }
}

std::unique_ptr<ServerTestConnection> ServerTestConnection::openDevice(const std::string& conninfo) {
    auto connection = std::make_unique<ServerTestConnection>(conninfo);
    // Only a non-fatal expectation: a connection that failed to open is still returned, with ok()
    // false.
    EXPECT_TRUE(connection->ok()) << connection->lastError();
    return connection;
}

std::unique_ptr<ServerTestConnection> ServerTestConnection::actingAs(const std::string& superConnInfo,
                                                                     const std::string& role) {
    auto connection = std::make_unique<ServerTestConnection>(superConnInfo);
    EXPECT_TRUE(connection->ok()) << connection->lastError();
    // The role's own settings (its lock and statement timeouts among them), as its login would get them.
    connection->rows("SELECT set_config(split_part(s, '=', 1), substr(s, strpos(s, '=') + 1), false) "
                     "FROM pg_db_role_setting AS r, unnest(r.setconfig) AS s "
                     "WHERE r.setdatabase = 0 AND r.setrole = '\"" +
                     role + "\"'::regrole");
    connection->rows("SET SESSION AUTHORIZATION \"" + role + "\"");
    return connection;
}

ServerTestConnection::~ServerTestConnection() {
    PQfinish(m_conn);
}

bool ServerTestConnection::ok() const {
    return PQstatus(m_conn) == CONNECTION_OK;
}

// Error and SQLSTATE are cleared only on success, so lastError() and lastSqlState() always
// describe the most recent statement.
std::optional<std::vector<ResultRow>> ServerTestConnection::query(const std::string& sql) {
    auto rows = PgTestCluster::query(m_conn, sql, m_error, &m_sqlState);
    if (rows) {
        m_error.clear();
        m_sqlState.clear();
    }
    return rows;
}

std::vector<ResultRow> ServerTestConnection::rows(const std::string& sql) {
    auto result = query(sql);
    // A failed statement adds a non-fatal test failure and yields no rows, so the caller carries
    // on with an empty result.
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
