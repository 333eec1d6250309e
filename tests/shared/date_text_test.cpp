/*
 * Checks the text forms of dates and times: FormatDate, FormatTime and FormatDateTime write
 * dd.mm.yyyy and hh:mm:ss with leading zeros, and ReadDate, ReadTime and ReadDateTime parse text
 * back into day numbers and TimeOfDay values. Any text they cannot take gives an empty optional
 * rather than an error. Day numbers come from DayNumber, so both files must agree on the calendar.
 */
#include "shared/date_text.h"

#include "shared/date_time.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(DateText, WritesDayMonthYearAndTwentyFourHourTime) {
    EXPECT_EQ(FormatDate(DayNumber(2026, 12, 14)), "14.12.2026");
    EXPECT_EQ(FormatDate(DayNumber(2024, 2, 29)), "29.02.2024");
    // The year is padded to four digits, so year 900 is written as 0900.
    EXPECT_EQ(FormatDate(DayNumber(900, 1, 5)), "05.01.0900");
    EXPECT_EQ(FormatTime({7, 5, 0}), "07:05:00");
    EXPECT_EQ(FormatTime({23, 59, 59}), "23:59:59");
    EXPECT_EQ(FormatDateTime(DayNumber(2026, 12, 14), {15, 30, 0}), "14.12.2026 15:30:00");
}

// The round trips cover a century end, a leap day and a plain new year, each combined with
// midnight, one second past noon and the last second of the day.
TEST(DateText, ReadsWhatItWrites) {
    for (int day : {DayNumber(1999, 12, 31), DayNumber(2000, 2, 29), DayNumber(2026, 1, 1)}) {
        EXPECT_EQ(ReadDate(FormatDate(day)), day);
        for (TimeOfDay time : {TimeOfDay{0, 0, 0}, TimeOfDay{12, 0, 1}, TimeOfDay{23, 59, 59}}) {
            auto read = ReadDateTime(FormatDateTime(day, time));
            ASSERT_TRUE(read);
            EXPECT_EQ(*read, (DayAndTime{day, time}));
        }
    }
}

TEST(DateText, ReadsDatesInTheCommonForms) {
    const int dec14 = DayNumber(2026, 12, 14);
    const int mar4 = DayNumber(2026, 3, 4);
    // Day-month-year takes dots or dashes, year-month-day takes dashes, slashes or dots, and
    // slashes alone give month first; one separator kind must run through the text, and
    // surrounding blanks are trimmed.
    struct Case {
        const char* text;
        std::optional<int> day;
    } cases[] = {
        {"14.12.2026", dec14},
        {"  14.12.2026\t", dec14},
        {"4.3.2026", mar4},
        {"04.03.26", mar4},
        {"14-12-2026", dec14},
        {"2026-12-14", dec14},
        {"2026/12/14", dec14},
        {"2026.12.14", dec14},
        {"2026-3-4", mar4},
        {"12/14/2026", dec14},  // "/" is month first
        {"3/4/2026", mar4},
        {"03/04/26", mar4},
        {"1.1.69", DayNumber(1969, 1, 1)},  // two-digit years: 69..99 are 19xx
        {"31.12.68", DayNumber(2068, 12, 31)},
        {"29.02.2024", DayNumber(2024, 2, 29)},
        {"29.02.2023", std::nullopt},  // not a leap year
        {"31.04.2026", std::nullopt},
        {"14/12/2026", std::nullopt},  // month 14
        {"0.1.2026", std::nullopt},
        {"1.0.2026", std::nullopt},
        {"1.1.0000", std::nullopt},
        {"1.1.202", std::nullopt},  // three-digit year
        {"1.1.20266", std::nullopt},
        {"001.1.2026", std::nullopt},
        {"14.12-2026", std::nullopt},  // mixed separators
        {"14.12.2026.", std::nullopt},
        {"14.12", std::nullopt},
        {"14 12 2026", std::nullopt},
        {"+1.1.2026", std::nullopt},
        {"14.12.2026 15:30", std::nullopt},  // a date-time is not a date
        {"", std::nullopt},
        {"today", std::nullopt},
    };
    // Each failure prints the input in quotes, so leading and trailing blanks stay visible.
    for (const auto& c : cases)
        EXPECT_EQ(ReadDate(c.text), c.day) << "'" << c.text << "'";
}

TEST(DateText, ReadsTimesWithOrWithoutSecondsAndTwelveHourSuffixes) {
    struct Case {
        const char* text;
        // With AM or PM the hour must lie from 1 to 12: 12 AM reads as 0 and 12 PM stays 12, while
        // 13:00 PM and 0:30 AM are refused; the suffix may follow a blank or not and ignores case.
        std::optional<TimeOfDay> time;
    } cases[] = {
        {"15:30:00", TimeOfDay{15, 30, 0}},
        {"7:05", TimeOfDay{7, 5, 0}},
        {"07:05:09", TimeOfDay{7, 5, 9}},
        {" 0:00 ", TimeOfDay{0, 0, 0}},
        {"23:59:59", TimeOfDay{23, 59, 59}},
        {"3:30:00 PM", TimeOfDay{15, 30, 0}},
        {"3:30pm", TimeOfDay{15, 30, 0}},
        {"12:00:00 AM", TimeOfDay{0, 0, 0}},
        {"12:15 PM", TimeOfDay{12, 15, 0}},
        {"11:59:59 am", TimeOfDay{11, 59, 59}},
        {"24:00", std::nullopt},
        {"13:00 PM", std::nullopt},
        {"0:30 AM", std::nullopt},
        {"12:60", std::nullopt},
        {"12:00:60", std::nullopt},
        {"12:0005", std::nullopt},
        {"123:00", std::nullopt},
        {"12", std::nullopt},
        {"12:", std::nullopt},
        {"12:00:00:00", std::nullopt},
        {"12.30", std::nullopt},
        {"PM", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadTime(c.text), c.time) << "'" << c.text << "'";
}

TEST(DateText, ReadsDateTimesAndTakesADateAloneAsMidnight) {
    const int dec14 = DayNumber(2026, 12, 14);
    struct Case {
        const char* text;
        // Date and time are split by blanks or a T, the time may take any form ReadTime accepts,
        // and a date alone reads as 00:00:00; a time alone or trailing text fails.
        std::optional<DayAndTime> read;
    } cases[] = {
        {"14.12.2026 15:30:00", DayAndTime{dec14, {15, 30, 0}}},
        {"14.12.2026  15:30", DayAndTime{dec14, {15, 30, 0}}},
        {"12/14/2026 3:30:00 PM", DayAndTime{dec14, {15, 30, 0}}},
        {"2026-12-14T15:30:00", DayAndTime{dec14, {15, 30, 0}}},
        {"14.12.2026", DayAndTime{dec14, {0, 0, 0}}},
        {"14.12.2026 25:00:00", std::nullopt},
        {"14.13.2026 15:30:00", std::nullopt},
        {"15:30:00", std::nullopt},
        {"14.12.2026 15:30:00 x", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadDateTime(c.text), c.read) << "'" << c.text << "'";
}

}  // namespace
}  // namespace qv
