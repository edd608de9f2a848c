#pragma once

#include "VeltoTypes.h"

#include <optional>
#include <string>
#include <vector>

// The deployment's settings file (INI): [server] address, password, and optional port, sslmode, sslrootcert
// and user; [voting] the optional idle timings of an open ballot. A file that holds the password must not be
// readable by group or others.
struct VeltoDeploymentSettings {
    std::string address;   // the voting server's IPv4 address, or several (primary and standby), comma-separated
    std::string password;  // the database password; never logged or shown
    OptString port;        // optional override of the built-in port
    OptString sslmode;     // optional override of the built-in SSL mode
    OptString sslrootcert; // optional: absolute path of the CA certificate that vouches for the server
    OptString user;        // optional: the device's own login role instead of the built-in one
    // [voting]: seconds without a touch or key on an open ballot before "Are you still voting?" shows, and the
    // seconds that warning counts down before the ballot is deleted and the login screen shown.
    int idleWarningSeconds = defaultIdleWarningSeconds;
    int idleResetSeconds = defaultIdleResetSeconds;

    static constexpr int defaultIdleWarningSeconds = 120;
    static constexpr int defaultIdleResetSeconds = 30;
    // The range either idle timing may be set to, in whole seconds.
    static constexpr int minimumIdleSeconds = 5;
    static constexpr int maximumIdleSeconds = 3600;

    // The addresses of `address`, in order, without blanks (none for an empty address).
    std::vector<std::string> addresses() const;

    static constexpr const char* defaultPath = "/etc/jov-voting/client.conf";

    // Reads and checks the file. On failure returns absent and puts a clear message (naming the file,
    // the key and the fix) into `error`; a missing file is referred to `describedIn`, the document that
    // describes it.
    static std::optional<VeltoDeploymentSettings> load(const std::string& path, std::string& error,
                                                       const std::string& describedIn = "docs/configuration.md");
    // The checks of `load` on text already read: `path` only names the file in messages, `mode` is the file's
    // mode (its permission bits decide whether it may hold the password).
    static std::optional<VeltoDeploymentSettings> parse(const std::string& contents, const std::string& path,
                                                        unsigned mode, std::string& error);

    // The settings in force for this process (set once at start-up; tests set their own).
    static const std::optional<VeltoDeploymentSettings>& current();
    static void setCurrent(std::optional<VeltoDeploymentSettings> settings);
};
