#include "VeltoPGConnectionSettings.h"

#include "VeltoDeploymentSettings.h"
#include "VeltoLogger.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace {

constexpr std::array<std::string_view, 6> kSslModes = {"disable", "allow",     "prefer",
                                                       "require", "verify-ca", "verify-full"};
constexpr std::string_view kDefaultPort = "9566";

bool filled(const OptString& value) {
    return value && !value->empty();
}

// libpq ends an unquoted value at white space and reads quotes and backslashes specially; only such
// values are quoted, so every other connection string stays exactly as it always was.
bool needsQuoting(const std::string& value) {
    return std::any_of(value.begin(), value.end(), [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == '\'' || c == '\\';
    });
}

std::string quoted(const std::string& value) {
    if (!needsQuoting(value)) {
        return value;
    }
    std::string out = "'";
    for (char c : value) {
        if (c == '\'' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    out += '\'';
    return out;
}

} // namespace

VeltoPGConnectionSettings::VeltoPGConnectionSettings()
    : m_sslmode("require"), m_user("velto_admin"), m_port(std::string(kDefaultPort)), m_timeout("15") {
    // The password is a deployment setting; the code holds none.
    if (const auto& deployment = VeltoDeploymentSettings::current()) {
        m_password = deployment->password;
    }
}

std::string VeltoPGConnectionSettings::pgConnectionString() const {
    struct Clause {
        const char* keyword;
        const OptString& value;
        bool secret = false;
    };
    // The link clauses: probes start after half the time without traffic and three unanswered ones, spread
    // over the other half, end the connection; data the server has not acknowledged within the whole time
    // ends it too (the case of a statement sent into a dead link).
    OptString keepalives, idle, interval, count, userTimeout;
    if (m_linkTimeout) {
        const std::int32_t seconds = *m_linkTimeout;
        keepalives = "1";
        idle = std::to_string(std::max(1, seconds / 2));
        interval = std::to_string(std::max(1, seconds / 6));
        count = "3";
        userTimeout = std::to_string(seconds * 1000);
    }
    // sslrootcert follows sslmode and is absent unless a deployment names its CA, and the link clauses are
    // absent unless a link timeout is set, so every other string stays as it always was.
    const std::array<Clause, 15> clauses = {{{"host", m_hostname},
                                             {"dbname", m_database},
                                             {"user", m_user},
                                             {"port", m_port},
                                             {"sslmode", m_sslmode},
                                             {"sslrootcert", m_sslrootcert},
                                             {"password", m_password, true},
                                             {"connect_timeout", m_timeout},
                                             {"keepalives", keepalives},
                                             {"keepalives_idle", idle},
                                             {"keepalives_interval", interval},
                                             {"keepalives_count", count},
                                             {"tcp_user_timeout", userTimeout},
                                             {"options", m_options},
                                             {"target_session_attrs", m_targetSessionAttrs}}};
    std::string full;
    std::string logged;
    for (const auto& clause : clauses) {
        if (!filled(clause.value)) {
            continue;
        }
        const std::string text = fmt::format(" {}={} ", clause.keyword, quoted(*clause.value));
        full += text;
        if (!clause.secret) {
            logged += text;
        }
    }
    VeltoLogger::log(logged);
    return full;
}

void VeltoPGConnectionSettings::setSslmode(const OptString& mode) {
    if (mode && std::find(kSslModes.begin(), kSslModes.end(), *mode) != kSslModes.end()) {
        m_sslmode = mode;
    }
}

void VeltoPGConnectionSettings::setLinkTimeout(std::optional<std::int32_t> seconds) {
    if (!seconds || (*seconds >= 1 && *seconds <= 3600)) {
        m_linkTimeout = seconds;
    }
}

std::string VeltoPGConnectionSettings::connectionDescription() const {
    return fmt::format("{} on {}", filled(m_database) ? *m_database : "Unknown database",
                       filled(m_hostname) ? *m_hostname : "unknown hostname");
}

OptString VeltoPGConnectionSettings::uniqueSessionCacheKey() const {
    if (!filled(m_database) || !filled(m_hostname)) {
        return std::nullopt;
    }
    // An absent port is not the default: it gives a bare colon, the same for equal settings.
    const std::string portPart = (m_port && *m_port == kDefaultPort) ? std::string() : ":" + m_port.value_or("");
    return fmt::format("{}@{}{}", *m_database, *m_hostname, portPart);
}
