/*
 * Loads the client's deployment settings from an INI-style file: load() reads the file and its
 * mode through one descriptor and hands both to parse(), which walks the text line by line. Only
 * [server] and [voting] are read: address and password are stored directly, while the optional
 * [server] keys and the [voting] timings go through tables pairing each key name with a member
 * pointer and its check. The first error stops parsing with a message in `error` and no settings.
 * After the loop the file permissions and the required [server] items are checked in a fixed
 * order; current() and setCurrent() hold one process-wide copy.
 */
#include "VeltoDeploymentSettings.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The exact, case-sensitive values sslmode accepts; the sslmode rule text lists the same six.
constexpr std::array<const char*, 6> kSslModes = {"disable", "allow", "prefer", "require", "verify-ca", "verify-full"};

// The keys that may be left out: empty counts as absent; a value `valid` refuses is named in the message by
// `problem` (its {} is the value, left out where the value may be unprintable) and followed by `rule`.
struct OptionalKey {
    const char* name;
    // Member pointer into the settings, so one loop in parse() serves every optional key.
    OptString VeltoDeploymentSettings::*field;
    // Called only with a non-empty value, since parse() resets the field on an empty one first;
    // that is why the sslrootcert check may read front().
    bool (*valid)(const std::string& value);
    // Formatted at run time with the value; the user entry has no {}, so its value never appears
    // in a message.
    const char* problem;
    const char* rule;
};

// Also true for the empty text; each caller rules that out by its own checks.
bool allDigits(const std::string& value) {
    return std::all_of(value.begin(), value.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// For port, at most five digits keeps stoul from throwing before the range test: "65535" passes,
// "65536" and "0" fail.
const OptionalKey kOptionalKeys[] = {
    {"port", &VeltoDeploymentSettings::port,
     [](const std::string& v) { return v.size() <= 5 && allDigits(v) && std::stoul(v) >= 1 && std::stoul(v) <= 65535; },
     "an invalid port \"{}\"", "it must be a number from 1 to 65535"},
    {"sslmode", &VeltoDeploymentSettings::sslmode,
     [](const std::string& v) { return std::find(kSslModes.begin(), kSslModes.end(), v) != kSslModes.end(); },
     "an invalid sslmode \"{}\"", "it must be one of disable, allow, prefer, require, verify-ca, verify-full"},
    // The client runs under a service manager whose working directory is nobody's choice.
    {"sslrootcert", &VeltoDeploymentSettings::sslrootcert, [](const std::string& v) { return v.front() == '/'; },
     "a relative sslrootcert \"{}\"", "it must be the absolute path of the CA certificate"},
    // The server truncates longer role names silently; a login would then fail for a reason nobody can see.
    {"user", &VeltoDeploymentSettings::user,
     [](const std::string& v) {
         // Counts bytes, not characters, and rejects control bytes such as tab or DEL.
         return v.size() <= 63 &&
                std::none_of(v.begin(), v.end(), [](unsigned char c) { return std::iscntrl(c) != 0; });
     },
     "an invalid user", "it must be a database role name of at most 63 bytes without control characters"},
};

// The [voting] section's timings: whole seconds within the allowed range; empty keeps the default.
struct IdleKey {
    const char* name;
    // Member pointer to the int this key sets.
    int VeltoDeploymentSettings::*field;
    // Restored when the key is present with an empty value.
    int defaultValue;
};

// A key given twice in [voting] keeps its last value, since each line assigns again.
const IdleKey kIdleKeys[] = {
    {"idle_warning_seconds", &VeltoDeploymentSettings::idleWarningSeconds,
     VeltoDeploymentSettings::defaultIdleWarningSeconds},
    {"idle_reset_seconds", &VeltoDeploymentSettings::idleResetSeconds,
     VeltoDeploymentSettings::defaultIdleResetSeconds},
};

// Exact match; parse() has already lower-cased the key.
const IdleKey* findIdleKey(const std::string& key) {
    for (const IdleKey& idle : kIdleKeys) {
        if (key == idle.name) {
            return &idle;
        }
    }
    return nullptr;
}

// At most four digits keeps both stoi calls from throwing; the class's minimum and maximum then
// bound the value.
bool validIdleSeconds(const std::string& value) {
    return !value.empty() && value.size() <= 4 && allDigits(value) &&
           std::stoi(value) >= VeltoDeploymentSettings::minimumIdleSeconds &&
           std::stoi(value) <= VeltoDeploymentSettings::maximumIdleSeconds;
}

const OptionalKey* findOptionalKey(const std::string& key) {
    for (const OptionalKey& optional : kOptionalKeys) {
        if (key == optional.name) {
            return &optional;
        }
    }
    return nullptr;
}

// isspace on unsigned bytes, so a carriage return before the newline is removed as well.
std::string trim(std::string_view text) {
    const auto isBlank = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return std::string(text);
}

// Used only for section and key names, never values, so a password keeps its case.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// A comment after a value starts at ';' or '#' preceded by white space, so that a password may still
// hold either character.
std::string_view stripTrailingComment(std::string_view value) {
    // Starts at 1, so a leading ';' or '#' stays in the value: "key=;x" keeps ";x", while "secret
    // ;note" becomes "secret " and then "secret" after trim.
    for (std::size_t i = 1; i < value.size(); ++i) {
        if ((value[i] == ';' || value[i] == '#') && std::isspace(static_cast<unsigned char>(value[i - 1]))) {
            return value.substr(0, i);
        }
    }
    return value;
}

// Reads the whole file through one descriptor, so the mode checked is the mode of the file read.
bool readFile(const std::string& path, const std::string& describedIn, std::string& contents, mode_t& mode,
              std::string& error) {
    // O_CLOEXEC keeps the descriptor out of any program started later by exec.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int code = errno;
        // A missing file gets a message pointing to describedIn and --config; other failures give
        // the system's reason.
        if (code == ENOENT) {
            error = fmt::format("The settings file {} does not exist. Create it as {} describes, or name another "
                                "file with --config PATH.",
                                path, describedIn);
        } else {
            error = fmt::format("The settings file {} cannot be opened: {}.", path, std::strerror(code));
        }
        return false;
    }
    struct stat info {};
    // fstat on the open descriptor, so type and mode belong to the file actually read;
    // directories, devices and pipes are refused.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        error = fmt::format("The settings file {} is not a regular file.", path);
        return false;
    }
    // Kept for parse()'s permission check on the password.
    mode = info.st_mode;
    contents.clear();
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal is retried, not treated as a failure.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            const int code = errno;
            ::close(fd);
            error = fmt::format("The settings file {} cannot be read: {}.", path, std::strerror(code));
            return false;
        }
        if (n == 0) {
            break;
        }
        contents.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}

} // namespace

std::optional<VeltoDeploymentSettings> VeltoDeploymentSettings::load(const std::string& path, std::string& error,
                                                                     const std::string& describedIn) {
    std::string contents;
    mode_t mode = 0;
    if (!readFile(path, describedIn, contents, mode, error)) {
        return std::nullopt;
    }
    return parse(contents, path, mode, error);
}

// The mode is passed in rather than read here; only its permission bits are used.
std::optional<VeltoDeploymentSettings> VeltoDeploymentSettings::parse(const std::string& contents,
                                                                      const std::string& path, unsigned mode,
                                                                      std::string& error) {
    VeltoDeploymentSettings settings;
    // Set by a [server] header even with no keys under it, so an empty [server] section reports
    // the missing address instead.
    bool haveServer = false;
    bool haveAddress = false;
    bool havePassword = false;
    std::string section;
    std::size_t lineNumber = 0;
    std::size_t start = 0;
    // `<=` also reads a last line without a newline; text ending in a newline yields one final
    // empty line, which is skipped.
    while (start <= contents.size()) {
        std::size_t end = contents.find('\n', start);
        if (end == std::string::npos) {
            end = contents.size();
        }
        const std::string line = trim(std::string_view(contents).substr(start, end - start));
        start = end + 1;
        ++lineNumber;

        // libpq takes C strings: a NUL would silently cut a value (the password, say) short. The value is not
        // quoted, since it may be the password.
        if (line.find('\0') != std::string::npos) {
            error = fmt::format("The settings file {} holds a NUL byte on line {}; it must be plain text.", path,
                                lineNumber);
            return std::nullopt;
        }

        // Whole-line comments start with ';' or '#' after leading white space is trimmed.
        if (line.empty() || line.front() == ';' || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            const auto close = line.find(']');
            if (close == std::string::npos) {
                error =
                    fmt::format("The settings file {} has a malformed section header on line {}.", path, lineNumber);
                return std::nullopt;
            }
            // Text after ']' is ignored: "[ Server ] x" gives " Server ", then "server".
            section = lower(trim(std::string_view(line).substr(1, close - 1)));
            haveServer = haveServer || section == "server";
            continue;
        }
        // The first '=' splits key from value, so a value may itself contain '='.
        const auto equals = line.find('=');
        if (equals == std::string::npos) {
            // The line itself is not quoted: it may be a mistyped password.
            error =
                fmt::format("The settings file {} has a line that is not \"key = value\" (line {}).", path, lineNumber);
            return std::nullopt;
        }
        // Lines before any header have the empty section and are skipped here, but they still had
        // to contain '='.
        if (section != "server" && section != "voting") {
            continue; // other sections belong to other tools
        }
        const std::string key = lower(trim(std::string_view(line).substr(0, equals)));
        const std::string value = trim(stripTrailingComment(std::string_view(line).substr(equals + 1)));
        if (section == "voting") {
            if (const IdleKey* idle = findIdleKey(key)) {
                if (value.empty()) {
                    settings.*(idle->field) = idle->defaultValue;
                } else if (!validIdleSeconds(value)) {
                    error = fmt::format("The settings file {} has an invalid {} \"{}\" in [voting] (line {}); it must "
                                        "be a whole number of seconds from {} to {}.",
                                        path, idle->name, value, lineNumber, minimumIdleSeconds, maximumIdleSeconds);
                    return std::nullopt;
                } else {
                    settings.*(idle->field) = std::stoi(value);
                }
            }
            continue; // unknown keys are left alone, as in [server]
        }
        // Stored even when empty; an empty value clears the flag, so a later "address =" undoes an
        // earlier address.
        if (key == "address") {
            settings.address = value;
            haveAddress = !value.empty();
        } else if (key == "password") {
            settings.password = value;
            havePassword = !value.empty();
        } else if (const OptionalKey* optional = findOptionalKey(key)) {
            OptString& field = settings.*(optional->field);
            if (value.empty()) {
                // An empty value leaves the key unset, just as if it were absent.
                field.reset();
            } else if (!optional->valid(value)) {
                // The problem text is formatted with the value first, then set into the common
                // message.
                error = fmt::format("The settings file {} has {} in [server] (line {}); {}.", path,
                                    fmt::format(fmt::runtime(optional->problem), value), lineNumber, optional->rule);
                return std::nullopt;
            } else {
                field = value;
            }
        }
        // Unknown keys are left alone, so a newer file still serves an older client.
    }

    // The rule libpq applies to its password file: no access at all for group or others.
    if (havePassword && (mode & 077) != 0) {
        // Mode 0640 gives 0640 & 077 = 040 and is refused; 0600 passes. The message shows only the
        // permission bits, mode & 07777.
        error = fmt::format("The settings file {} holds the database password but is accessible by group or others "
                            "(mode {:04o}). Restrict it with: chmod 600 {}",
                            path, mode & 07777, path);
        return std::nullopt;
    }
    // Checked after the permissions, so a file exposing a password is refused for that before any
    // missing key is reported.
    if (!haveServer) {
        error = fmt::format("The settings file {} has no [server] section.", path);
        return std::nullopt;
    }
    if (!haveAddress) {
        error = fmt::format("The settings file {} lacks the key \"address\" in its [server] section.", path);
        return std::nullopt;
    }
    if (!havePassword) {
        error = fmt::format("The settings file {} lacks the key \"password\" in its [server] section.", path);
        return std::nullopt;
    }
    return settings;
}

// Splits on commas, trims each part and drops empty ones: "a, ,b," gives "a" and "b"; an empty
// address gives an empty list.
std::vector<std::string> VeltoDeploymentSettings::addresses() const {
    std::vector<std::string> list;
    std::size_t start = 0;
    while (start <= address.size()) {
        // min turns npos into the text's end, so the last part ends there and start then passes
        // the size, ending the loop.
        const std::size_t comma = std::min(address.find(',', start), address.size());
        std::string one = trim(std::string_view(address).substr(start, comma - start));
        if (!one.empty()) {
            list.push_back(std::move(one));
        }
        start = comma + 1;
    }
    return list;
}

namespace {
// A function-local static, made on first use; empty until setCurrent() fills it.
std::optional<VeltoDeploymentSettings>& currentSettings() {
    static std::optional<VeltoDeploymentSettings> settings;
    return settings;
}
} // namespace

const std::optional<VeltoDeploymentSettings>& VeltoDeploymentSettings::current() {
    return currentSettings();
}

// Reassigns the same object, so a reference from current() stays valid; passing nothing clears the
// settings.
void VeltoDeploymentSettings::setCurrent(std::optional<VeltoDeploymentSettings> settings) {
    currentSettings() = std::move(settings);
}
