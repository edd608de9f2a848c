#pragma once

#include "VeltoTypes.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Conversions between PostgreSQL's text forms and the client's values. Stateless.
class VeltoPGUtils {
public:
    using Date = std::chrono::system_clock::time_point;

    // "YYYY-MM-DD HH:MM:SS-HH" -> that moment; absent/empty/other shapes -> now; impossible fields -> absent.
    static std::optional<Date> dateFromTimeStamp(const OptString& text);
    // bytea text (hex or escape form) -> bytes; empty, absent or undecodable -> no bytes.
    static std::vector<std::uint8_t> dataForByteaValue(const OptString& text);
    // "YYYY-MM-DD" in the local time zone; absent -> "".
    static std::string dateForSQLFromNSDate(const std::optional<Date>& date);
    // "'{a,b,c}'" from the elements' text forms, in order; absent or empty -> "'{}'".
    static std::string integerArrayForSQLFromNSArray(const std::optional<std::vector<std::string>>& list);
};
