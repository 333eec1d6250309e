#pragma once

#include "tools/qvupssim/ups_model.h"

#include <string>
#include <string_view>

namespace qv::sim {

// The information reply: maker, model and firmware version separated by runs of blanks.
inline constexpr std::string_view kInfoReply = "#QUORVANE SIM      QVS-1000  1.0\r";
// The rating reply to "F": voltage, current, battery voltage and frequency.
inline constexpr std::string_view kRatingCommand = "F\r";
inline constexpr std::string_view kRatingReply = "#230.0 004 12.00 50.0\r";

// The status reply: "(" + eight fields separated by single blanks + "\r", in fixed widths
// ("230.0 140.0 230.0 005 50.0 13.7 35.0 00000001").
std::string FormatStatus(const UpsReadings& readings);

}  // namespace qv::sim
