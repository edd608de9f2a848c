#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace spdlog {
class logger;
}

// The one logger of the process. Every documented line goes to the system log exactly as worded.
// Stateless by contract: the sinks live in the spdlog logger named "jov".
class VeltoLogger {
public:
    // Writes "Debug: <text>" (the library's lines).
    static void debug(std::string_view text);
    // Writes "Rect <description> has origin x: %g y: %g and size w: %g h: %g".
    static void logCGRect(double x, double y, double width, double height, std::string_view description);
    // Writes the text as it stands, without prefix (the application's few plain system-log lines).
    static void log(std::string_view text);

    // The spdlog logger behind both (created on first use with a stderr sink, pattern "%v").
    static std::shared_ptr<spdlog::logger> logger();
};
