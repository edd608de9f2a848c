#include "VeltoLogger.h"

#include <fmt/format.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

namespace {

constexpr const char* kLoggerName = "jov";

std::shared_ptr<spdlog::logger> createLogger() {
    // Someone (the application's start-up, adding syslog) may have registered the logger before us.
    if (auto existing = spdlog::get(kLoggerName)) {
        return existing;
    }
    auto logger = std::make_shared<spdlog::logger>(kLoggerName, std::make_shared<spdlog::sinks::stderr_sink_mt>());
    // The documented lines are the whole record: no time stamp or level in front of them.
    logger->set_pattern("%v");
    logger->set_level(spdlog::level::trace);
    logger->flush_on(spdlog::level::trace);
    spdlog::register_logger(logger);
    return logger;
}

} // namespace

std::shared_ptr<spdlog::logger> VeltoLogger::logger() {
    static const std::shared_ptr<spdlog::logger> instance = createLogger();
    return instance;
}

void VeltoLogger::debug(std::string_view text) {
    logger()->info("Debug: {}", text);
}

void VeltoLogger::logCGRect(double x, double y, double width, double height, std::string_view description) {
    logger()->info("Rect {} has origin x: {:g} y: {:g} and size w: {:g} h: {:g}", description, x, y, width, height);
}

void VeltoLogger::log(std::string_view text) {
    logger()->info("{}", text);
}
