/*
 * Converts between calendar dates and day numbers counted from 30 December 1899, with weekday,
 * month-length, fractional-day and timestamp helpers built on the same count. Both directions use
 * a March-based year split into 400-year eras, so each leap day falls at the end of its counted
 * year.
 */
#include "shared/date_time.h"

#include <cstdio>

namespace qv {

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's days_from_civil).
long DaysFromCivil(long y, unsigned m, unsigned d) {
    // Moving January and February into the previous year puts the leap day last.
    y -= m <= 2;
    // For y < 0 the division is made to round down rather than toward zero.
    const long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Months are counted from March: March has 0 days before it, April (153 + 2) / 5 = 31.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long>(doe) - 719468;
}

// 1899-12-30 counted from 1970-01-01.
constexpr long kEpochOffset = -25569;

}  // namespace

int DayNumber(int year, int month, int day) {
    // 1970-01-01 is 0 from DaysFromCivil and so day 25569; 1899-12-30 is day 0.
    return static_cast<int>(
        DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
        kEpochOffset);
}

int DayNumber(const LocalDateTime& moment) {
    return DayNumber(moment.year, moment.month, moment.day);
}

LocalDateTime DateOfDayNumber(int dayNumber) {
    long z = dayNumber + kEpochOffset + 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long y = static_cast<long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    LocalDateTime date;
    date.year = static_cast<int>(y + (m <= 2));
    date.month = static_cast<int>(m);
    date.day = static_cast<int>(d);
    return date;
}

int WeekdayOf(int dayNumber) {
    // Day 0 gives 6 and day 1 gives 0, so 0 is Sunday; the added 7 keeps negative days in range,
    // day -1 giving 5.
    return ((dayNumber % 7) + 7 + 6) % 7;
}

int DaysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // The month must be 1..12, as it indexes the table.
    return month == 2 && leap ? 29 : kDays[month - 1];
}

double DaysSinceEpoch(const LocalDateTime& moment) {
    double seconds =
        moment.hour * 3600.0 + moment.minute * 60.0 + moment.second + moment.millisecond / 1000.0;
    // The time adds a fraction of a day: 18:00:00 adds 0.75.
    return DayNumber(moment) + seconds / 86400.0;
}

std::string FormatTimeStamp(const LocalDateTime& moment) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d:%02d", moment.day, moment.month,
                  moment.year, moment.hour, moment.minute, moment.second);
    return text;
}

}  // namespace qv
