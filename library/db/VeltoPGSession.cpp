#include "VeltoPGSession.h"

#include "VeltoLogger.h"
#include "VeltoPGLibrary.h"

#include <fmt/format.h>

#include <chrono>

namespace {

// Owns a result for the span of one execute(), from the moment libpq hands it over.
struct ResultClear {
    void operator()(PGresult* r) const noexcept { VeltoPGLibrary::shared().clear(r); }
};
using OwnedResult = std::unique_ptr<PGresult, ResultClear>;

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    if (from.empty()) {
        return;
    }
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

} // namespace

std::string VeltoPGSession::withheldFromError(const std::string& error, const std::string& sql,
                                              const std::string& loggedSql) {
    if (sql == loggedSql) {
        return error;
    }
    // What the logged copy leaves out lies between the two texts' common beginning and common end.
    std::size_t head = 0;
    while (head < sql.size() && head < loggedSql.size() && sql[head] == loggedSql[head]) {
        ++head;
    }
    std::size_t tail = 0;
    while (tail < sql.size() - head && tail < loggedSql.size() - head &&
           sql[sql.size() - 1 - tail] == loggedSql[loggedSql.size() - 1 - tail]) {
        ++tail;
    }
    const std::string secret = sql.substr(head, sql.size() - head - tail);
    const std::string standIn = loggedSql.substr(head, loggedSql.size() - head - tail);
    // The server's context lines ("LINE 1: …" and the caret under it) quote the statement, possibly cut
    // short, so only the first line of the message is kept; the message itself may still quote the
    // withheld value, with or without its quotes.
    std::string message = error.substr(0, error.find('\n'));
    replaceAll(message, secret, standIn);
    if (secret.size() > 2 && secret.front() == '\'' && secret.back() == '\'') {
        replaceAll(message, secret.substr(1, secret.size() - 2), standIn);
    }
    return message;
}

void VeltoPGSession::Finish::operator()(pg_conn* c) const noexcept {
    VeltoPGLibrary::shared().finish(c);
}

VeltoPGSession::VeltoPGSession(std::shared_ptr<VeltoPGConnectionSettings> settings)
    : m_connectionSettings(std::move(settings)) {}

// The connection handle's deleter finishes a connection that is still open.
VeltoPGSession::~VeltoPGSession() = default;

bool VeltoPGSession::isConnected() const {
    return m_connection && VeltoPGLibrary::shared().status(m_connection.get()) == CONNECTION_OK;
}

std::string VeltoPGSession::lastError() const {
    // Without a handle libpq answers with its own text for a missing connection.
    const char* message = VeltoPGLibrary::shared().errorMessage(m_connection.get());
    return message ? std::string(message) : std::string();
}

OptString VeltoPGSession::uniqueSessionCacheKey() const {
    if (!m_connectionSettings) {
        return std::nullopt;
    }
    return m_connectionSettings->uniqueSessionCacheKey();
}

std::string VeltoPGSession::describeConnection() const {
    // Only reached with settings in place; the fallback keeps a log line from dereferencing null.
    return m_connectionSettings ? m_connectionSettings->connectionDescription()
                                : VeltoPGConnectionSettings().connectionDescription();
}

bool VeltoPGSession::canConnect() {
    if (isConnected()) {
        VeltoLogger::debug(fmt::format("Bypassing connection to {} because a connection is already established",
                                       describeConnection()));
        return true;
    }
    if (!m_connectionSettings) {
        VeltoLogger::debug("Refusing to connect with nil connectionSettings object.");
        return false;
    }
    return true;
}

bool VeltoPGSession::evaluateConnection() {
    if (isConnected()) {
        VeltoLogger::debug(fmt::format("Successfully connected to {}", describeConnection()));
        return true;
    }
    m_connectionError = lastError();
    VeltoLogger::debug(
        fmt::format("There was an error connecting to {}: {}", describeConnection(), *m_connectionError));
    closeConnection();
    return false;
}

bool VeltoPGSession::connect() {
    if (!canConnect()) {
        return false;
    }
    if (isConnected()) {
        return true;
    }
    // A broken connection's handle is finished before a new one replaces it.
    closeConnection();
    const std::string conninfo = m_connectionSettings->pgConnectionString();
    m_connection.reset(VeltoPGLibrary::shared().connectdb(conninfo.c_str()));
    return evaluateConnection();
}

void VeltoPGSession::closeConnection() {
    m_connection.reset();
}

void VeltoPGSession::disconnect() {
    if (isConnected()) {
        VeltoLogger::debug(fmt::format("Disconnected from {}", describeConnection()));
        closeConnection();
    }
}

bool VeltoPGSession::resetConnection() {
    if (!m_connection) {
        return false;
    }
    VeltoPGLibrary::shared().reset(m_connection.get());
    return evaluateConnection();
}

bool VeltoPGSession::attemptToExecuteQuery(const std::string& sql, pg_result** result) {
    // PQexec answers null when it cannot send at all (no handle, out of memory); the status of null is
    // PGRES_FATAL_ERROR. Every other status counts as success.
    const VeltoPGLibrary& pq = VeltoPGLibrary::shared();
    PGresult* handed = pq.exec(m_connection.get(), sql.c_str());
    if (result) {
        *result = handed;
    } else {
        pq.clear(handed);
    }
    return pq.resultStatus(handed) != PGRES_FATAL_ERROR;
}

std::shared_ptr<VeltoPGResult> VeltoPGSession::execute(const std::string& sql) {
    return execute(sql, sql);
}

std::shared_ptr<VeltoPGResult> VeltoPGSession::execute(const std::string& sql, const std::string& loggedSql) {
    if (!isConnected()) {
        VeltoLogger::debug(fmt::format("Refusing to execute a query when we're not connected. Query is {}", loggedSql));
        return nullptr;
    }
    const auto started = std::chrono::steady_clock::now();

    pg_result* raw = nullptr;
    bool succeeded = attemptToExecuteQuery(sql, &raw);
    OwnedResult result(raw);
    if (!succeeded) {
        if (isConnected()) {
            // The server refused the statement; the connection itself is fine.
            const std::string error = withheldFromError(lastError(), sql, loggedSql);
            VeltoLogger::debug(fmt::format("SQL Error: {}", error));
            if (m_delegate) {
                m_delegate->sqlErrorReceived(error);
            }
            disconnect();
            return nullptr;
        }

        VeltoLogger::debug("Disconnect detected. Attempting to reset.");
        resetConnection();
        result.reset();
        raw = nullptr;
        succeeded = attemptToExecuteQuery(sql, &raw);
        result.reset(raw);
        if (!succeeded) {
            // Even a statement refused on the restored connection ends the session here.
            VeltoLogger::debug("Reset failed.");
            if (m_delegate) {
                m_delegate->sessionFatallyDisconnected();
            }
            disconnect();
            return nullptr;
        }
        VeltoLogger::debug("Reset successful.");
    }

    auto wrapper = std::make_shared<VeltoPGResult>(result.release());
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    VeltoLogger::debug(fmt::format("{:g}ms to execute {}", elapsed.count() * 1000.0, loggedSql));
    return wrapper;
}
