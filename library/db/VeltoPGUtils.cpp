#include "VeltoPGUtils.h"

#include "VeltoPGLibrary.h"

#include <fmt/format.h>

#include <ctime>

namespace {

// Two or four ASCII digits at `pos`, or -1.
int digitsAt(const std::string& text, std::size_t pos, std::size_t count) {
    int value = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') {
            return -1;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

std::optional<VeltoPGUtils::Date> VeltoPGUtils::dateFromTimeStamp(const OptString& text) {
    const auto now = std::chrono::system_clock::now();
    // The one accepted shape, "YYYY-MM-DD HH:MM:SS-HH": whole seconds and an offset behind UTC, as the
    // server writes such a timestamp with time zone. Every other text stands for "now".
    static constexpr std::string_view kShape = "dddd-dd-dd dd:dd:dd-dd";
    if (!text || text->size() != kShape.size()) {
        return now;
    }
    for (std::size_t i = 0; i < kShape.size(); ++i) {
        const char c = (*text)[i];
        const bool matches = kShape[i] == 'd' ? (c >= '0' && c <= '9') : c == kShape[i];
        if (!matches) {
            return now;
        }
    }

    using namespace std::chrono;
    const year_month_day date{year{digitsAt(*text, 0, 4)}, month{static_cast<unsigned>(digitsAt(*text, 5, 2))},
                              day{static_cast<unsigned>(digitsAt(*text, 8, 2))}};
    const int hour = digitsAt(*text, 11, 2);
    const int minute = digitsAt(*text, 14, 2);
    const int second = digitsAt(*text, 17, 2);
    const int offsetHours = digitsAt(*text, 20, 2);
    // Fields that name no moment: month 13, 30 February, hour 24, minute or second 60, an offset beyond a day.
    if (!date.ok() || hour > 23 || minute > 59 || second > 59 || offsetHours > 23) {
        return std::nullopt;
    }
    // The wall-clock time is `offsetHours` behind UTC, so UTC is that much later.
    const sys_seconds moment = sys_days{date} + hours{hour} + minutes{minute} + seconds{second} + hours{offsetHours};
    // The clock counts nanoseconds in 64 bits; a moment it cannot hold is as unusable as month 13.
    if (moment < time_point_cast<seconds>(system_clock::time_point::min()) + seconds{1} ||
        moment > time_point_cast<seconds>(system_clock::time_point::max()) - seconds{1}) {
        return std::nullopt;
    }
    return time_point_cast<system_clock::duration>(moment);
}

std::vector<std::uint8_t> VeltoPGUtils::dataForByteaValue(const OptString& text) {
    if (!text || text->empty()) {
        return {};
    }
    const VeltoPGLibrary& pq = VeltoPGLibrary::shared();
    std::size_t length = 0;
    unsigned char* decoded = pq.unescapeBytea(reinterpret_cast<const unsigned char*>(text->c_str()), &length);
    if (!decoded) {
        return {};
    }
    std::vector<std::uint8_t> bytes(decoded, decoded + length);
    pq.freemem(decoded);
    return bytes;
}

std::string VeltoPGUtils::dateForSQLFromNSDate(const std::optional<Date>& date) {
    if (!date) {
        return "";
    }
    // Rounded down to whole seconds: to_time_t rounds toward zero, which would move a moment in the last second
    // before a midnight before 1970 into the next day.
    const std::time_t seconds = std::chrono::floor<std::chrono::seconds>(*date).time_since_epoch().count();
    std::tm local{};
    // The device's time zone, as the process sees it (TZ).
    tzset();
    if (!localtime_r(&seconds, &local)) {
        return "";
    }
    return fmt::format("{:04d}-{:02d}-{:02d}", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

std::string VeltoPGUtils::integerArrayForSQLFromNSArray(const std::optional<std::vector<std::string>>& list) {
    if (!list) {
        return "'{}'";
    }
    return fmt::format("'{{{}}}'", fmt::join(*list, ","));
}
