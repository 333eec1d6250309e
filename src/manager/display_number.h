#pragma once

#include <optional>
#include <string_view>

namespace qv {

// A reply field as the display reads it: a field of digits, "." and "," only is a decimal
// number with either separator (an empty one reads as 0); any other field is no number.
// Throws std::invalid_argument, with the text the display logs, for a field of those characters
// that is still no number ("1.2.3").
std::optional<double> DisplayNumber(std::string_view field);

}  // namespace qv
