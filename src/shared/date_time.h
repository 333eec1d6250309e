#pragma once

#include "platform/clock.h"

#include <string>

namespace qv {

// Days are counted from 30 December 1899 (day 0), so 1 January 2000 is day 36526.
int DayNumber(int year, int month, int day);
int DayNumber(const LocalDateTime& moment);
// The civil date of a day number (time of day zero).
LocalDateTime DateOfDayNumber(int dayNumber);
// Day 0 is a Saturday; 0 = Sunday ... 6 = Saturday.
int WeekdayOf(int dayNumber);
int DaysInMonth(int year, int month);

// A moment as days since 30 December 1899 with the time of day as the fraction.
double DaysSinceEpoch(const LocalDateTime& moment);

// "dd.mm.yyyy hh:mm:ss", the form of every log and history line.
std::string FormatTimeStamp(const LocalDateTime& moment);

}  // namespace qv
