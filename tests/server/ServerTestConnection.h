#pragma once

#include "VeltoTypes.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct pg_conn;

// One plain libpq connection for the server's tests, where several must be open at once (and on
// other threads) and a failed statement is an expected answer rather than an error to report.
class ServerTestConnection {
public:
    explicit ServerTestConnection(const std::string& conninfo);
    // The SQLSTATE of the server's refusal of a statement that is not one of the voting client's, when a device
    // login sends it (the server's extension jov_trust).
    static constexpr const char* kNotADeviceStatement = "JV001";

    // A device's connection for an attack test: connected (a test failure otherwise). A statement that waits
    // on another's lock fails within the device role's own lock timeout instead of hanging the test.
    static std::unique_ptr<ServerTestConnection> openDevice(const std::string& conninfo);
    // A superuser's connection acting as `role` (SET SESSION AUTHORIZATION): the role's rights and session user
    // without a device's login, so that the server's guard on device logins' statements does not judge it. For
    // what the server does beneath that guard (a transaction held open, as a lost answer leaves one).
    static std::unique_ptr<ServerTestConnection> actingAs(const std::string& superConnInfo, const std::string& role);
    ~ServerTestConnection();
    ServerTestConnection(const ServerTestConnection&) = delete;
    ServerTestConnection& operator=(const ServerTestConnection&) = delete;

    bool ok() const;
    // The rows of the last statement in `sql`, or absent when it failed (see lastError()).
    std::optional<std::vector<ResultRow>> query(const std::string& sql);
    // The rows, failing the current test when the statement fails.
    std::vector<ResultRow> rows(const std::string& sql);
    // The last row, or an empty row when there is none (and a test failure when the statement failed).
    ResultRow lastRow(const std::string& sql);
    // Whether `sql` failed as a statement that is not one of the voting client's (and so did nothing).
    bool refused(const std::string& sql) { return !query(sql) && m_sqlState == kNotADeviceStatement; }
    const std::string& lastError() const { return m_error; }
    // The SQLSTATE of the last failure, empty when the last statement succeeded.
    const std::string& lastSqlState() const { return m_sqlState; }

private:
    pg_conn* m_conn = nullptr; // owned: PQfinish in the destructor
    std::string m_error;
    std::string m_sqlState;
};
