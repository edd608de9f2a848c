// The conversions between the server's text forms and the client's values: timestamps, bytea, dates and
// integer arrays. Each input picks one conversion and is checked against what that conversion promises.
#include "FuzzCheck.h"
#include "VeltoPGUtils.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

using namespace std::chrono;

int digits(const std::string& text, std::size_t pos, std::size_t count) {
    int value = 0;
    std::from_chars(text.data() + pos, text.data() + pos + count, value);
    return value;
}

bool hasTimestampShape(const std::string& text) {
    static constexpr std::string_view kShape = "dddd-dd-dd dd:dd:dd-dd";
    if (text.size() != kShape.size()) {
        return false;
    }
    for (std::size_t i = 0; i < kShape.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (kShape[i] == 'd' ? !digit : text[i] != kShape[i]) {
            return false;
        }
    }
    return true;
}

// Text of the timestamp's shape names its fields' moment, or none when the fields are impossible; any other
// text stands for the moment of the call.
void checkTimestamp(const std::string& text) {
    const auto before = system_clock::now();
    const auto result = VeltoPGUtils::dateFromTimeStamp(text);
    const auto after = system_clock::now();
    if (!hasTimestampShape(text)) {
        fuzzCheck(result && *result >= before && *result <= after, "a text of another shape is now");
        return;
    }
    const year_month_day date{year{digits(text, 0, 4)}, month{static_cast<unsigned>(digits(text, 5, 2))},
                              day{static_cast<unsigned>(digits(text, 8, 2))}};
    const int hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
    const int offset = digits(text, 20, 2);
    const bool possible = date.ok() && hour <= 23 && minute <= 59 && second <= 59 && offset <= 23;
    if (!possible) {
        fuzzCheck(!result, "impossible fields give no moment");
        return;
    }
    if (!result) {
        // Only a moment beyond what the clock holds (its nanoseconds span about 1677 to 2262) may be refused.
        const int y = static_cast<int>(date.year());
        fuzzCheck(y <= 1678 || y >= 2261, "a possible moment within the clock's range is read");
        return;
    }
    // Back on the wall clock of the text's offset, the moment shows exactly the text's fields.
    const auto wall = floor<seconds>(*result) - hours{offset};
    const auto wallDay = floor<days>(wall);
    const hh_mm_ss time{wall - wallDay};
    fuzzCheck(year_month_day{wallDay} == date && time.hours().count() == hour && time.minutes().count() == minute &&
                  time.seconds().count() == second && *result == floor<seconds>(*result),
              "the moment read shows the text's fields");
}

// Decoding reads only the text given (ASan watches the copy) and never makes more bytes than the text holds.
void checkByteaText(const std::string& text) {
    const auto bytes = VeltoPGUtils::dataForByteaValue(text);
    const std::size_t length = text.find('\0') == std::string::npos ? text.size() : text.find('\0');
    if (length >= 2 && text[0] == '\\' && text[1] == 'x') {
        fuzzCheck(bytes.size() <= (length - 2) / 2, "the hex form gives at most one byte per two digits");
    } else {
        fuzzCheck(bytes.size() <= length, "the escape form gives at most one byte per character");
    }
}

// Any bytes, written in either of the server's bytea forms, decode to themselves.
void checkByteaRoundTrip(const std::vector<std::uint8_t>& bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex = "\\x";
    std::string escaped;
    for (const std::uint8_t b : bytes) {
        hex += kHex[b >> 4];
        hex += kHex[b & 15];
        if (b == '\\') {
            escaped += "\\\\";
        } else if (b < 0x20 || b > 0x7e) {
            escaped += '\\';
            escaped += static_cast<char>('0' + (b >> 6));
            escaped += static_cast<char>('0' + ((b >> 3) & 7));
            escaped += static_cast<char>('0' + (b & 7));
        } else {
            escaped += static_cast<char>(b);
        }
    }
    fuzzCheck(VeltoPGUtils::dataForByteaValue(hex) == bytes, "the hex form decodes to its bytes");
    fuzzCheck(VeltoPGUtils::dataForByteaValue(escaped) == bytes, "the escape form decodes to its bytes");
}

// The SQL date of any moment the clock holds is its calendar day (the process runs in UTC).
void checkSQLDate(std::int64_t ticks) {
    const system_clock::time_point moment{system_clock::duration{ticks}};
    const std::string text = VeltoPGUtils::dateForSQLFromNSDate(moment);
    const year_month_day day{floor<days>(moment)};
    char expected[16];
    std::snprintf(expected, sizeof expected, "%04d-%02u-%02u", static_cast<int>(day.year()),
                  static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
    fuzzCheck(text == expected, "the SQL date is the moment's calendar day");
    fuzzCheck(VeltoPGUtils::dateForSQLFromNSDate(std::nullopt).empty(), "no moment gives no date");
}

// The array literal of any list of integers reads back as the same list.
void checkIntegerArray(const std::vector<std::int32_t>& values) {
    std::vector<std::string> texts;
    for (const std::int32_t v : values) {
        texts.push_back(std::to_string(v));
    }
    const std::string literal = VeltoPGUtils::integerArrayForSQLFromNSArray(texts);
    fuzzCheck(literal.size() >= 4 && literal.compare(0, 2, "'{") == 0 &&
                  literal.compare(literal.size() - 2, 2, "}'") == 0,
              "the literal is a quoted array");
    std::vector<std::int32_t> readBack;
    const std::string_view inside = std::string_view(literal).substr(2, literal.size() - 4);
    for (std::size_t start = 0; !inside.empty() && start <= inside.size();) {
        const std::size_t comma = std::min(inside.find(',', start), inside.size());
        std::int32_t v = 0;
        const auto [end, ec] = std::from_chars(inside.data() + start, inside.data() + comma, v);
        fuzzCheck(ec == std::errc() && end == inside.data() + comma, "each element is one integer");
        readBack.push_back(v);
        start = comma + 1;
    }
    fuzzCheck(readBack == values, "the literal reads back as the same list");
    if (values.empty()) {
        fuzzCheck(VeltoPGUtils::integerArrayForSQLFromNSArray(std::nullopt) == literal, "no list is the empty array");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The SQL date follows the process's time zone; UTC makes the expected day computable here.
    setenv("TZ", "UTC", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    switch (input.ConsumeIntegralInRange(0, 4)) {
    case 0:
        checkTimestamp(input.ConsumeRemainingBytesAsString());
        break;
    case 1:
        checkByteaText(input.ConsumeRemainingBytesAsString());
        break;
    case 2:
        checkByteaRoundTrip(input.ConsumeRemainingBytes<std::uint8_t>());
        break;
    case 3:
        checkSQLDate(input.ConsumeIntegral<std::int64_t>());
        break;
    default: {
        std::vector<std::int32_t> values;
        while (input.remaining_bytes() >= sizeof(std::int32_t)) {
            values.push_back(input.ConsumeIntegral<std::int32_t>());
        }
        checkIntegerArray(values);
        break;
    }
    }
    return 0;
}
