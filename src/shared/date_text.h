#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qv {

// A time of day, 24-hour.
struct TimeOfDay {
    int hour = 0;
    int minute = 0;
    int second = 0;

    friend bool operator==(const TimeOfDay&, const TimeOfDay&) = default;
};

// A day number (days since 30 December 1899) with a time of day.
struct DayAndTime {
    int day = 0;
    TimeOfDay time;

    friend bool operator==(const DayAndTime&, const DayAndTime&) = default;
};

// The one form this system writes dates and times in: day.month.year and 24-hour time with
// seconds, "14.12.2026", "15:30:00", "14.12.2026 15:30:00".
std::string FormatDate(int dayNumber);
std::string FormatTime(const TimeOfDay& time);
std::string FormatDateTime(int dayNumber, const TimeOfDay& time);

// Readers that also take the other common forms, so that a file written under other regional
// settings stays readable. Each gives nothing for a text it cannot read or an impossible date
// or time; leading and trailing blanks are ignored.
//
// Dates: three numbers with one separator used twice.
//  - a four-digit first number: year, month, day ("2026-12-14", "2026/12/14", "2026.12.14");
//  - "/": month/day/year as US settings write it ("12/14/2026");
//  - "." or "-": day.month.year ("14.12.2026", "14-12-2026").
// Days and months have one or two digits; years two or four. Two-digit years are 1969..2068
// ("69" is 1969, "68" is 2068), as the C library reads them.
std::optional<int> ReadDate(std::string_view text);

// Times: hours, minutes and optionally seconds separated by ":" ("7:05", "07:05:30"), 24-hour,
// or 12-hour with "AM"/"PM" in any case, with or without a blank before it ("7:05:30 PM").
std::optional<TimeOfDay> ReadTime(std::string_view text);

// A date, then blanks or "T", then a time ("14.12.2026 15:30:00", "12/14/2026 3:30:00 PM",
// "2026-12-14T15:30:00"); a date alone is midnight.
std::optional<DayAndTime> ReadDateTime(std::string_view text);

}  // namespace qv
