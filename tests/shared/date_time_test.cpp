/*
 * Checks the day-number calendar: DayNumber counts 30 December 1899 as 0, DateOfDayNumber turns a
 * number back into its date, and WeekdayOf counts from Sunday as 0, so that Saturday is 6 and the
 * day before it, -1, is a Friday, 5. Time stamps are also written as text and turned into
 * fractional days.
 */
#include "shared/date_time.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(DayNumber, CountsFromTheThirtiethOfDecember1899) {
    struct Case {
        int year, month, day, number, weekday;
    } cases[] = {
        {1899, 12, 30, 0, 6},    {1900, 1, 1, 2, 1},       {2000, 1, 1, 36526, 6},
        {2024, 2, 29, 45351, 4}, {2026, 12, 14, 46370, 1}, {1899, 12, 29, -1, 5},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DayNumber(c.year, c.month, c.day), c.number) << c.year << "-" << c.month;
        auto date = DateOfDayNumber(c.number);
        EXPECT_EQ(date.year, c.year);
        EXPECT_EQ(date.month, c.month);
        EXPECT_EQ(date.day, c.day);
        EXPECT_EQ(WeekdayOf(c.number), c.weekday);
    }
}

TEST(DaysInMonth, KnowsLeapYears) {
    EXPECT_EQ(DaysInMonth(2024, 2), 29);
    EXPECT_EQ(DaysInMonth(2100, 2), 28);
    EXPECT_EQ(DaysInMonth(2000, 2), 29);
    EXPECT_EQ(DaysInMonth(2026, 4), 30);
    EXPECT_EQ(DaysInMonth(2026, 12), 31);
}

TEST(TimeStamp, IsDayMonthYearAndTwentyFourHourTime) {
    EXPECT_EQ(FormatTimeStamp({2024, 3, 5, 17, 4, 9, 500}), "05.03.2024 17:04:09");
    // 18:00 is three quarters of a day, so 2000-01-01 at 18:00 gives 36526 + 0.75; the stamp's
    // seventh field does not appear in the text, which stops at seconds.
    EXPECT_DOUBLE_EQ(DaysSinceEpoch({2000, 1, 1, 18, 0, 0, 0}), 36526.75);
}

}  // namespace
}  // namespace qv
