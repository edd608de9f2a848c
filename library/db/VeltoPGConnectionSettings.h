#pragma once

#include "VeltoTypes.h"

#include <cstdint>
#include <optional>
#include <string>

// Parameters of one PostgreSQL connection, as text, and the libpq connection string made from them.
class VeltoPGConnectionSettings {
public:
    // init: user "velto_admin", port "9566", sslmode "require", password from the deployment settings
    // (VeltoDeploymentSettings::current(); absent when none are loaded), timeout "15".
    VeltoPGConnectionSettings();

    // The libpq connection string. Values holding a blank, a single quote or a backslash are single-quoted
    // with \' and \\ inside; other values stand as they are. Logs the string without its password clause.
    std::string pgConnectionString() const;

    const OptString& sslmode() const { return m_sslmode; }
    // Stores only one of disable, allow, prefer, require, verify-ca, verify-full (exact, case-sensitive).
    void setSslmode(const OptString& mode);

    // "<database or 'Unknown database'> on <hostname or 'unknown hostname'>".
    std::string connectionDescription() const;
    // "<database>@<host>[:<port>]" (no port part for "9566"); absent without database or host.
    OptString uniqueSessionCacheKey() const;

    // Path of the CA certificate libpq checks the server's certificate against (libpq `sslrootcert`); absent by
    // default, when libpq looks in its own default place.
    const OptString& sslrootcert() const { return m_sslrootcert; }
    void setSslrootcert(const OptString& v) { m_sslrootcert = v; }
    const OptString& hostname() const { return m_hostname; }
    void setHostname(const OptString& v) { m_hostname = v; }
    const OptString& database() const { return m_database; }
    void setDatabase(const OptString& v) { m_database = v; }
    const OptString& user() const { return m_user; }
    void setUser(const OptString& v) { m_user = v; }
    const OptString& port() const { return m_port; }
    void setPort(const OptString& v) { m_port = v; }
    const OptString& password() const { return m_password; }
    void setPassword(const OptString& v) { m_password = v; }
    const OptString& timeout() const { return m_timeout; }
    void setTimeout(const OptString& v) { m_timeout = v; }
    // Seconds a connection may stay without a sign of life from the server (sent data unacknowledged, or
    // keepalive probes unanswered) before libpq counts it as lost: adds libpq's keepalives and
    // tcp_user_timeout clauses after connect_timeout. Absent by default (no clauses; the operating system's
    // defaults hold, which let a dead link hang a statement for many minutes). Only 1 to 3600 is stored.
    const std::optional<std::int32_t>& linkTimeout() const { return m_linkTimeout; }
    void setLinkTimeout(std::optional<std::int32_t> seconds);
    const OptString& options() const { return m_options; }
    void setOptions(const OptString& v) { m_options = v; }
    // libpq's target_session_attrs: with several hosts, "read-write" makes libpq pass over a standby and take
    // the one that accepts writes (the primary after a failover). Absent by default: the clause is left out.
    const OptString& targetSessionAttrs() const { return m_targetSessionAttrs; }
    void setTargetSessionAttrs(const OptString& v) { m_targetSessionAttrs = v; }

    const OptString& provisioningCode() const { return m_provisioningCode; }
    void setProvisioningCode(const OptString& v) { m_provisioningCode = v; }
    const OptString& databaseGUID() const { return m_databaseGUID; }
    void setDatabaseGUID(const OptString& v) { m_databaseGUID = v; }

private:
    OptString m_sslmode;
    OptString m_sslrootcert;
    OptString m_hostname;
    OptString m_database;
    OptString m_user;
    OptString m_port;
    OptString m_password;
    OptString m_timeout;
    std::optional<std::int32_t> m_linkTimeout;
    OptString m_options;
    OptString m_targetSessionAttrs;
    OptString m_provisioningCode;
    OptString m_databaseGUID;
};
