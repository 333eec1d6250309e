/*
 * Formats day numbers and times in one fixed day.month.year, 24-hour form, and parses that and
 * other regional forms back. Parsing cuts the text into digit fields at one separator, each field
 * remembering its digit count, and that count decides the reading: a four-digit first field is a
 * year and two-digit years are widened. Range checks against DaysInMonth reject impossible dates
 * before DayNumber converts them.
 */
#include "shared/date_text.h"

#include "shared/date_time.h"
#include "shared/text.h"

#include <cstdio>
#include <vector>

namespace qv {

namespace {

// A field of digits only, with its length; nothing for an empty or non-digit field.
struct Number {
    int value = 0;
    size_t digits = 0;
};

std::optional<Number> DigitsOf(std::string_view field) {
    // Four digits at most keeps the value within 0..9999.
    if (field.empty() || field.size() > 4)
        return std::nullopt;
    Number number;
    for (char c : field) {
        if (c < '0' || c > '9')
            return std::nullopt;
        number.value = number.value * 10 + (c - '0');
    }
    number.digits = field.size();
    return number;
}

// Splits at `separator` into digit fields of at most `maxDigits` each.
std::optional<std::vector<Number>> Fields(std::string_view text, char separator, size_t maxDigits) {
    std::vector<Number> fields;
    while (true) {
        size_t end = text.find(separator);
        auto number = DigitsOf(text.substr(0, end));
        // An empty field, as in "14..2026" or after a trailing separator, fails the whole text.
        if (!number || number->digits > maxDigits)
            return std::nullopt;
        fields.push_back(*number);
        if (end == std::string_view::npos)
            return fields;
        text.remove_prefix(end + 1);
    }
}

std::optional<int> YearOf(const Number& year) {
    if (year.digits == 4)
        return year.value;
    if (year.digits == 2)
        return year.value + (year.value < 69 ? 2000 : 1900);
    return std::nullopt;
}

std::optional<int> DayNumberOf(std::optional<int> year, const Number& month, const Number& day) {
    if (!year || *year < 1 || month.digits > 2 || day.digits > 2)
        return std::nullopt;
    // The month is checked first because DaysInMonth indexes its table by month; "31.02.2026"
    // fails here, as February 2026 has 28 days.
    if (month.value < 1 || month.value > 12 || day.value < 1 ||
        day.value > DaysInMonth(*year, month.value))
        return std::nullopt;
    return DayNumber(*year, month.value, day.value);
}

}  // namespace

std::string FormatDate(int dayNumber) {
    LocalDateTime date = DateOfDayNumber(dayNumber);
    char text[16];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d", date.day, date.month, date.year);
    return text;
}

std::string FormatTime(const TimeOfDay& time) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", time.hour, time.minute, time.second);
    return text;
}

std::string FormatDateTime(int dayNumber, const TimeOfDay& time) {
    return FormatDate(dayNumber) + " " + FormatTime(time);
}

std::optional<int> ReadDate(std::string_view text) {
    std::string trimmed = Trim(text);
    size_t first = trimmed.find_first_of("./-");
    if (first == std::string::npos)
        return std::nullopt;
    char separator = trimmed[first];
    // Only the first separator found splits the text, so "14.12-2026" leaves "12-2026" as one
    // field and fails.
    auto fields = Fields(trimmed, separator, 4);
    if (!fields || fields->size() != 3)
        return std::nullopt;
    const Number& a = (*fields)[0];
    const Number& b = (*fields)[1];
    const Number& c = (*fields)[2];
    if (a.digits == 4)
        return DayNumberOf(a.value, b, c);
    // For "12/14/2026", c is the year 2026, a the month 12 and b the day 14.
    if (separator == '/')
        return DayNumberOf(YearOf(c), a, b);
    return DayNumberOf(YearOf(c), b, a);
}

std::optional<TimeOfDay> ReadTime(std::string_view text) {
    std::string body = Trim(text);
    std::optional<bool> afternoon;
    // A text of two characters or fewer keeps any "AM" or "PM" and then fails as a non-digit
    // field.
    if (body.size() > 2) {
        std::string_view suffix = std::string_view(body).substr(body.size() - 2);
        if (IEquals(suffix, "AM") || IEquals(suffix, "PM")) {
            afternoon = IEquals(suffix, "PM");
            body = Trim(std::string_view(body).substr(0, body.size() - 2));
        }
    }
    auto fields = Fields(body, ':', 2);
    if (!fields || fields->size() < 2 || fields->size() > 3)
        return std::nullopt;
    TimeOfDay time{(*fields)[0].value, (*fields)[1].value,
                   fields->size() == 3 ? (*fields)[2].value : 0};
    if (time.minute > 59 || time.second > 59)
        return std::nullopt;
    if (afternoon) {
        // 12-hour clock: 12 AM is midnight, 12 PM noon.
        if (time.hour < 1 || time.hour > 12)
            return std::nullopt;
        // "7:05:30 PM" gives 7 % 12 + 12 = 19; "12:00 AM" gives 0.
        time.hour = time.hour % 12 + (*afternoon ? 12 : 0);
    } else if (time.hour > 23) {
        return std::nullopt;
    }
    return time;
}

std::optional<DayAndTime> ReadDateTime(std::string_view text) {
    std::string trimmed = Trim(text);
    // Only an uppercase "T" separates; ReadTime trims its text, so several blanks between date and
    // time are also accepted.
    size_t split = trimmed.find_first_of(" \tT");
    auto day = ReadDate(std::string_view(trimmed).substr(0, split));
    if (!day)
        return std::nullopt;
    // A date alone gets the default TimeOfDay, 00:00:00.
    if (split == std::string::npos)
        return DayAndTime{*day, {}};
    auto time = ReadTime(std::string_view(trimmed).substr(split + 1));
    if (!time)
        return std::nullopt;
    return DayAndTime{*day, *time};
}

}  // namespace qv
