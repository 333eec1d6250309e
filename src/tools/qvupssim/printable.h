#pragma once

#include <string>
#include <string_view>

namespace qv::sim {

// The bytes as one printable line: carriage return "\r", line feed "\n", backslash "\\", other
// control characters and bytes above 126 "\xHH"; everything else as it is.
std::string Printable(std::string_view bytes);

}  // namespace qv::sim
