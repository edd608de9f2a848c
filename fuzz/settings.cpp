// The settings file: any text is either refused with a message or gives settings that keep the file's rules,
// and whatever it accepts reaches libpq unchanged through the connection string.
#include "ConninfoRoundTrip.h"
#include "VeltoDeploymentSettings.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace {

bool trimmed(const std::string& value) {
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    return value.empty() || (!blank(value.front()) && !blank(value.back()));
}

// An accepted optional value is present only when non-empty, trimmed, and within the key's rule.
void checkOptional(const OptString& value, bool (*rule)(const std::string&)) {
    fuzzCheck(!value || (!value->empty() && trimmed(*value) && rule(*value)), "an optional value keeps its rule");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ConninfoRoundTrip::captureLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string contents(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto settings = VeltoDeploymentSettings::parse(contents, "fuzz.conf", 0600, error);
    fuzzCheck(settings.has_value() == error.empty(), "a refusal, and only a refusal, comes with a message");
    if (!settings) {
        return 0;
    }
    fuzzCheck(!settings->address.empty() && trimmed(settings->address), "the address is present and trimmed");
    fuzzCheck(!settings->password.empty() && trimmed(settings->password), "the password is present and trimmed");
    checkOptional(settings->port, [](const std::string& v) {
        return v.size() <= 5 && std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
               std::stoul(v) >= 1 && std::stoul(v) <= 65535;
    });
    checkOptional(settings->sslmode, ConninfoRoundTrip::knownSslmode);
    checkOptional(settings->sslrootcert, [](const std::string& v) { return v.front() == '/'; });
    checkOptional(settings->user, [](const std::string& v) {
        return v.size() <= 63 && std::none_of(v.begin(), v.end(), [](unsigned char c) { return std::iscntrl(c); });
    });
    for (const int seconds : {settings->idleWarningSeconds, settings->idleResetSeconds}) {
        fuzzCheck(seconds >= VeltoDeploymentSettings::minimumIdleSeconds &&
                      seconds <= VeltoDeploymentSettings::maximumIdleSeconds,
                  "an idle timing is within its range");
    }

    // The same text is refused when others may read the file, since it holds the password.
    std::string shared;
    fuzzCheck(!VeltoDeploymentSettings::parse(contents, "fuzz.conf", 0644, shared) && !shared.empty(),
              "a password file readable by others is refused");

    // The accepted values go into the connection as the voting client puts them there.
    VeltoDeploymentSettings::setCurrent(settings);
    VeltoPGConnectionSettings connection;
    VeltoDeploymentSettings::setCurrent(std::nullopt);
    connection.setHostname(settings->address);
    connection.setDatabase(std::string("jov"));
    if (settings->port) {
        connection.setPort(settings->port);
    }
    if (settings->sslmode) {
        connection.setSslmode(settings->sslmode);
        fuzzCheck(connection.sslmode() == settings->sslmode, "an accepted sslmode is taken by the connection");
    }
    if (settings->sslrootcert) {
        connection.setSslrootcert(settings->sslrootcert);
    }
    if (settings->user) {
        connection.setUser(settings->user);
    }
    fuzzCheck(connection.password() == settings->password, "the connection uses the file's password");
    ConninfoRoundTrip::check(connection);
    return 0;
}
