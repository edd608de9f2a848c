#pragma once

#include "FuzzCheck.h"
#include "VeltoLogger.h"
#include "VeltoPGConnectionSettings.h"

#include <libpq-fe.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

// Checks the connection string of `settings` the way libpq will read it: PQconninfoParse must give back exactly
// the values the settings hold, and the line written to the log must give back the same values without the
// password.
class ConninfoRoundTrip {
public:
    // Sends the library's log into memory (before anything else creates the logger), so the logged connection
    // string can be read back and the run is not slowed by a line on stderr per input.
    static void captureLog() {
        auto sink = std::make_shared<spdlog::sinks::ostream_sink_st>(logged(), true);
        auto logger = std::make_shared<spdlog::logger>("jov", sink);
        logger->set_pattern("%v");
        spdlog::register_logger(logger);
        fuzzCheck(VeltoLogger::logger() == logger, "the library logs through the captured logger");
    }

    // One of the SSL modes libpq knows, the only ones the client stores.
    static bool knownSslmode(const std::string& mode) {
        static constexpr std::array<std::string_view, 6> kModes = {"disable", "allow",     "prefer",
                                                                   "require", "verify-ca", "verify-full"};
        return std::find(kModes.begin(), kModes.end(), mode) != kModes.end();
    }

    static void check(const VeltoPGConnectionSettings& settings) {
        const std::map<std::string, const OptString*> expected = {
            {"host", &settings.hostname()},     {"dbname", &settings.database()},
            {"user", &settings.user()},         {"port", &settings.port()},
            {"sslmode", &settings.sslmode()},   {"sslrootcert", &settings.sslrootcert()},
            {"password", &settings.password()}, {"connect_timeout", &settings.timeout()},
            {"options", &settings.options()},   {"target_session_attrs", &settings.targetSessionAttrs()},
        };
        logged().str({});
        const std::string full = settings.pgConnectionString();
        std::string line = logged().str();
        fuzzCheck(!line.empty() && line.back() == '\n', "the connection string is logged as one line");
        line.pop_back();

        const auto readBack = parse(full);
        const auto readBackLogged = parse(line);
        for (const auto& [keyword, value] : expected) {
            const bool given = *value && !(*value)->empty();
            const auto it = readBack.find(keyword);
            fuzzCheck(given == (it != readBack.end()), "libpq reads a keyword exactly when it was given");
            fuzzCheck(!given || it->second == **value, "libpq reads back the value that was given");
            const auto itLogged = readBackLogged.find(keyword);
            if (keyword == "password") {
                fuzzCheck(itLogged == readBackLogged.end(), "the logged connection string holds no password");
            } else {
                fuzzCheck(given == (itLogged != readBackLogged.end()), "the log names a keyword when it was given");
                fuzzCheck(!given || itLogged->second == **value, "the log reads back the value that was given");
            }
        }
    }

private:
    static std::ostringstream& logged() {
        static std::ostringstream stream;
        return stream;
    }

    // The keywords libpq found in `conninfo` with their values; aborts when libpq refuses the string.
    static std::map<std::string, std::string> parse(const std::string& conninfo) {
        char* error = nullptr;
        PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &error);
        if (options == nullptr) {
            std::fprintf(stderr, "libpq: %s\n", error ? error : "out of memory");
        }
        PQfreemem(error);
        fuzzCheck(options != nullptr, "libpq accepts the connection string");
        std::map<std::string, std::string> values;
        for (const PQconninfoOption* option = options; option->keyword != nullptr; ++option) {
            if (option->val != nullptr) {
                values[option->keyword] = option->val;
            }
        }
        PQconninfoFree(options);
        return values;
    }
};
