#pragma once

#include "VeltoPGConnectionSettings.h"
#include "VeltoPGResult.h"
#include "VeltoPGSessionDelegate.h"
#include "VeltoTypes.h"

#include <memory>
#include <string>

struct pg_conn;

// One PostgreSQL connection through which every statement is sent as plain text, with one
// reset-and-retry when a statement finds the connection lost. Used from one thread only.
class VeltoPGSession {
public:
    // initWithConnectionSettings: not connected.
    explicit VeltoPGSession(std::shared_ptr<VeltoPGConnectionSettings> settings);
    virtual ~VeltoPGSession(); // finishes a connection that is still open
    VeltoPGSession(const VeltoPGSession&) = delete;
    VeltoPGSession& operator=(const VeltoPGSession&) = delete;

    bool isConnected() const;
    std::string lastError() const;
    OptString uniqueSessionCacheKey() const;
    bool canConnect();
    bool evaluateConnection();
    bool connect();
    void closeConnection();
    void disconnect();
    bool resetConnection();
    // One attempt: the result handle (possibly null) goes to `result`, owned by the caller.
    bool attemptToExecuteQuery(const std::string& sql, pg_result** result);
    // The result, or null (absent) on failure.
    std::shared_ptr<VeltoPGResult> execute(const std::string& sql);
    // The same, but the log lines name the statement as `loggedSql`: for a statement that carries what must
    // never reach the system log, such as a ballot's choices next to the minister who made them.
    std::shared_ptr<VeltoPGResult> execute(const std::string& sql, const std::string& loggedSql);
    // A server's error message about `sql` as it may be logged and shown when the statement is logged as
    // `loggedSql`: the first line only (the context lines quote the statement), with the withheld part of
    // the statement, quoted or bare, replaced by the logged copy's stand-in. Unchanged when nothing is withheld.
    static std::string withheldFromError(const std::string& error, const std::string& sql,
                                         const std::string& loggedSql);

    const std::shared_ptr<VeltoPGConnectionSettings>& connectionSettings() const { return m_connectionSettings; }
    void setConnectionSettings(std::shared_ptr<VeltoPGConnectionSettings> s) { m_connectionSettings = std::move(s); }
    const OptString& connectionError() const { return m_connectionError; }
    void setConnectionError(const OptString& e) { m_connectionError = e; }
    // Non-owning: the delegate (the application controller) outlives the session's use of it.
    VeltoPGSessionDelegate* delegate() const { return m_delegate; }
    void setDelegate(VeltoPGSessionDelegate* d) { m_delegate = d; }

private:
    // The settings' connectionDescription(), for the log lines.
    std::string describeConnection() const;

    struct Finish {
        void operator()(pg_conn* c) const noexcept;
    };
    std::unique_ptr<pg_conn, Finish> m_connection;
    std::shared_ptr<VeltoPGConnectionSettings> m_connectionSettings;
    OptString m_connectionError;
    VeltoPGSessionDelegate* m_delegate = nullptr;
};
