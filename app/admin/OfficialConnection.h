#pragma once

#include "VeltoTypes.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct pg_conn;

// One row of an official's query: column name -> value, absent for SQL NULL (the audit tells a hidden sum
// from an empty one).
using AdminRow = std::map<std::string, OptString>;

// The official's connection to the voting database (role jov_official by default). Every value goes to the
// server as a parameter of PQexecParams, never into the text of a statement.
class OfficialConnection {
public:
    struct Target {
        std::string address;
        std::string port;
        std::string database;
        std::string user;
        std::string password;
        std::string sslmode;
        std::string sslrootcert; // empty: libpq's default
    };

    // Connected, or null with `error` set to libpq's message (which never holds the password).
    static std::unique_ptr<OfficialConnection> open(const Target& target, std::string& error);
    ~OfficialConnection();
    OfficialConnection(const OfficialConnection&) = delete;
    OfficialConnection& operator=(const OfficialConnection&) = delete;

    // The rows of `sql` with $1… bound to `params` (absent = NULL), or absent with lastError() set to the
    // server's own message (for a refusal, the words the function raised).
    std::optional<std::vector<AdminRow>> query(const std::string& sql, const std::vector<OptString>& params = {});
    // False once the server has gone away (the last statement then failed for that reason).
    bool isConnected() const;
    const std::string& lastError() const { return m_lastError; }
    const std::string& lastSqlState() const { return m_lastSqlState; }

private:
    explicit OfficialConnection(pg_conn* connection) : m_connection(connection) {}

    struct Finish {
        void operator()(pg_conn* c) const noexcept;
    };
    std::unique_ptr<pg_conn, Finish> m_connection;
    std::string m_lastError;
    std::string m_lastSqlState;
};
