#pragma once

#include "shared/status_snapshot.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// What each of the eight status characters means when it is set, by position.
inline constexpr std::array<std::string_view, 8> kStatusFlagWords{
    "on battery",       "battery low",      "bypass/AVR",      "UPS failed",
    "line-interactive", "test in progress", "shutdown active", "beeper"};

// A decimal field as a number without leading zeros ("025" is 25); nothing when the field is
// not digits with at most one decimal point between digits.
std::optional<std::string> DecimalNumber(std::string_view field);

// The fields of the description as the service keeps it (a blank, then the fields separated by
// carriage returns), each trimmed; none while the UPS has not described itself.
std::vector<std::string> DescriptionFields(std::string_view info);

// The words of the flags set in an eight-character status field, by position.
std::vector<std::string> StatusFlagWords(std::string_view statusBits);

// The snapshot for a person: each reading with its name and unit (battery charge and runtime
// when the UPS gives them), the flags as words, the description, the link and the countdown,
// one per line.
std::string StatusReportText(const StatusSnapshot& snapshot);
// The same as one JSON object on one line. Readings are numbers (null when the reply has none
// or it is not a decimal number, charge and runtime null when the UPS does not give them), the
// flags a list of words.
std::string StatusReportJson(const StatusSnapshot& snapshot);

}  // namespace qv
