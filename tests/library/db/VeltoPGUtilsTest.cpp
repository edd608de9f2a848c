/*
 * Checks the text and time conversions in VeltoPGUtils without a server: timestamp text to a time
 * point, bytea text to bytes, a time point to a local SQL date, and a list of strings to an array
 * literal. Expected moments are built in UTC with utc. LocalZone sets TZ for each case of the
 * local-date tests and puts the previous value back.
 */
#include "VeltoPGUtils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

using namespace std::chrono;
using Date = VeltoPGUtils::Date;

Date utc(year_month_day date, hours h, minutes m = minutes{0}, seconds s = seconds{0}) {
    // Midnight UTC of the day plus the given hours, minutes and seconds, cast to the clock
    // duration Date uses.
    return time_point_cast<system_clock::duration>(sys_days{date} + h + m + s);
}

TEST(VeltoPGUtilsTimeStamp, acceptedShapeIsReadWithItsOffsetBehindUtc) {
    struct Case {
        const char* text;
        Date moment;
    };
    // A trailing "-HH" is the offset behind UTC, so HH hours are added. For example, 12:34:56-05
    // gives 17:34:56 UTC, and 1999-12-31 23:00:00-05 gives 04:00 UTC on the next day.
    const Case cases[] = {
        {"2024-03-10 12:34:56-05", utc(2024y / 3 / 10, 17h, 34min, 56s)},
        {"2024-03-10 12:34:56-00", utc(2024y / 3 / 10, 12h, 34min, 56s)},
        {"1999-12-31 23:00:00-05", utc(2000y / 1 / 1, 4h)},
        {"2024-02-29 00:00:00-11", utc(2024y / 2 / 29, 11h)},
        {"2023-12-31 23:59:59-23", utc(2024y / 1 / 1, 22h, 59min, 59s)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VeltoPGUtils::dateFromTimeStamp(std::string(c.text)), c.moment) << c.text;
    }
}

TEST(VeltoPGUtilsTimeStamp, impossibleFieldsInTheAcceptedShapeGiveAbsent) {
    // Each text has the accepted shape with one field out of range. 2023 is not a leap year, 24,
    // 60 and 60 exceed the hour, minute and second ranges, and an offset of 24 is too large.
    for (const char* text :
         {"2024-13-01 00:00:00-05", "2024-00-10 00:00:00-05", "2024-02-30 00:00:00-05", "2023-02-29 00:00:00-05",
          "2024-04-31 00:00:00-05", "2024-01-00 00:00:00-05", "2024-01-01 24:00:00-05", "2024-01-01 23:60:00-05",
          "2024-01-01 23:59:60-05", "2024-01-01 00:00:00-24"}) {
        EXPECT_EQ(VeltoPGUtils::dateFromTimeStamp(std::string(text)), std::nullopt) << text;
    }
}

TEST(VeltoPGUtilsTimeStamp, everyOtherTextGivesTheCurrentMoment) {
    // Any text not in exactly the accepted shape, absent input included, gives the current moment
    // rather than absent. The last text, with a bad month and a "+05" offset, shows that the shape
    // is checked before the fields.
    const OptString texts[] = {std::nullopt,
                               "",
                               "2024-03-10 12:34:56+05",
                               "2024-03-10 12:34:56.123-05",
                               "2024-03-10 12:34:56-05:30",
                               "2024-03-10",
                               "2024-03-10T12:34:56-05",
                               " 2024-03-10 12:34:56-05",
                               "2024-03-10 12:34:56-05 ",
                               "2024-3-10 12:34:56-05",
                               "24-03-10 12:34:56-05",
                               "abcd-ef-gh ij:kl:mn-op",
                               "2024-13-10 12:34:56+05"};
    for (const auto& text : texts) {
        const auto before = system_clock::now();
        const auto result = VeltoPGUtils::dateFromTimeStamp(text);
        const auto after = system_clock::now();
        ASSERT_TRUE(result.has_value()) << text.value_or("<absent>");
        // The result must fall between the clock readings taken just before and just after the
        // call.
        EXPECT_GE(*result, before) << text.value_or("<absent>");
        EXPECT_LE(*result, after) << text.value_or("<absent>");
    }
}

TEST(VeltoPGUtilsBytea, decodesHexAndEscapeForms) {
    struct Case {
        OptString text;
        std::vector<std::uint8_t> bytes;
    };
    // "\x" starts hex digits in either case. The escape form uses "\ooo" octal and "\\" for a
    // backslash. Text with neither form comes back byte for byte, and absent or empty input gives
    // no bytes.
    const Case cases[] = {
        {"\\x01ff", {0x01, 0xff}},
        {"\\x01FF00", {0x01, 0xff, 0x00}},
        {"\\x", {}},
        {"\\001\\377ab\\\\", {0x01, 0xff, 'a', 'b', '\\'}},
        {"plain", {'p', 'l', 'a', 'i', 'n'}},
        {"\\000", {0x00}},
        {"\\xZZ", {}}, // libpq cannot read it and gives nothing
        {"", {}},
        {std::nullopt, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VeltoPGUtils::dataForByteaValue(c.text), c.bytes) << c.text.value_or("<absent>");
    }
}

// Sets TZ for one test and puts the previous value back.
class LocalZone {
public:
    // Saves any previous TZ, and calls tzset so that local-time conversion sees the new zone.
    explicit LocalZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) {
            m_old = old;
        }
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    // Restores the previous TZ, or removes TZ if none was set, and calls tzset again.
    ~LocalZone() {
        if (m_old) {
            ::setenv("TZ", m_old->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

private:
    std::optional<std::string> m_old;
};

TEST(VeltoPGUtilsSqlDate, writesTheLocalCalendarDateAroundNewYear) {
    struct Case {
        const char* zone; // POSIX zone strings: no time zone database needed
        Date moment;
        const char* expected;
    };
    // In POSIX strings the sign is reversed: "<+14>-14" is UTC+14, so 23:30 UTC on Dec 31 is 13:30
    // on Jan 1, and 09:59 UTC is 23:59 on Dec 31. "EST5" is UTC-5, so 03:00 UTC on Jan 1 is 22:00
    // on Dec 31.
    const Case cases[] = {
        {"UTC0", utc(2023y / 12 / 31, 23h, 30min), "2023-12-31"},
        {"<+14>-14", utc(2023y / 12 / 31, 23h, 30min), "2024-01-01"},
        {"<+14>-14", utc(2023y / 12 / 31, 9h, 59min), "2023-12-31"},
        {"EST5", utc(2024y / 1 / 1, 3h), "2023-12-31"},
        {"UTC0", utc(2024y / 1 / 1, 3h), "2024-01-01"},
        {"EST5", utc(2024y / 1 / 1, 5h), "2024-01-01"},
        {"UTC0", utc(1900y / 6 / 15, 12h), "1900-06-15"},
    };
    for (const auto& c : cases) {
        // Declared inside the loop, so each case sets its own zone and restores TZ before the next
        // one.
        LocalZone zone(c.zone);
        EXPECT_EQ(VeltoPGUtils::dateForSQLFromNSDate(c.moment), c.expected) << c.zone << " " << c.expected;
    }
    // An absent moment gives an empty string.
    EXPECT_EQ(VeltoPGUtils::dateForSQLFromNSDate(std::nullopt), "");
}

// Found by the conversions fuzz target: 10 ns before the start of 1970 was written as 1970-01-01.
TEST(VeltoPGUtilsSqlDate, aMomentBefore1970JustBeforeMidnightIsStillThatDay) {
    LocalZone zone("UTC0");
    // Date{} is the epoch, so 10 ns before it falls on 1969-12-31. A negative remainder below one
    // second must still count toward the earlier day.
    EXPECT_EQ(VeltoPGUtils::dateForSQLFromNSDate(Date{} - std::chrono::nanoseconds{10}), "1969-12-31");
    EXPECT_EQ(VeltoPGUtils::dateForSQLFromNSDate(utc(1969y / 6 / 30, 23h, 59min, 59s) + 500ms), "1969-06-30");
    EXPECT_EQ(VeltoPGUtils::dateForSQLFromNSDate(utc(1969y / 7 / 1, 0h)), "1969-07-01");
}

TEST(VeltoPGUtilsIntegerArray, joinsElementsIntoAQuotedArrayLiteral) {
    using List = std::optional<std::vector<std::string>>;
    // Elements are joined with commas inside braces and single quotes, and both an empty list and
    // an absent list give '{}'.
    EXPECT_EQ(VeltoPGUtils::integerArrayForSQLFromNSArray(List{{"3", "17", "42"}}), "'{3,17,42}'");
    EXPECT_EQ(VeltoPGUtils::integerArrayForSQLFromNSArray(List{{"7"}}), "'{7}'");
    EXPECT_EQ(VeltoPGUtils::integerArrayForSQLFromNSArray(List{{"-1", "0"}}), "'{-1,0}'");
    EXPECT_EQ(VeltoPGUtils::integerArrayForSQLFromNSArray(List{std::vector<std::string>{}}), "'{}'");
    EXPECT_EQ(VeltoPGUtils::integerArrayForSQLFromNSArray(std::nullopt), "'{}'");
}

} // namespace
