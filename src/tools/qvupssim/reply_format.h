#pragma once

#include "tools/qvupssim/ups_model.h"

#include <string>
#include <string_view>

namespace qv::sim {

// The information reply in the fixed widths real UPSes use, which other monitoring software
// reads by position: "#", the maker in 15 characters, a blank, the model in 10, a blank, the
// firmware version in 10, then "\r".
inline constexpr std::string_view kInfoReply = "#QUORVANE SIM    QVS1000LI  1.0       \r";
// The rating reply to "F": voltage, current, battery voltage and frequency.
inline constexpr std::string_view kRatingCommand = "F\r";
inline constexpr std::string_view kRatingReply = "#230.0 004 12.00 50.0\r";

// The status reply: "(" + eight fields separated by single blanks + "\r", in fixed widths
// ("230.0 140.0 230.0 005 50.0 13.7 35.0 00000001").
std::string FormatStatus(const UpsReadings& readings);

}  // namespace qv::sim
