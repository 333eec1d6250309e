#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// Bytes written in hexadecimal: pairs of digits, in words separated by blanks, line breaks or
// commas, each word optionally "0x"-prefixed ("0c 64 64 03", "0c646403", "0x0c,0x64"); text
// from "#" to the end of a line is a comment. Nothing when anything else is in the text.
std::optional<std::vector<uint8_t>> ParseHexBytes(std::string_view text);

// A descriptor file's bytes: hexadecimal text as above (as the test captures are written), or
// else the binary descriptor itself (as sysfs gives it).
std::vector<uint8_t> DescriptorFileBytes(std::string_view content);

// Bytes as lower-case hexadecimal pairs separated by blanks.
std::string HexText(std::span<const uint8_t> bytes);

}  // namespace qv
