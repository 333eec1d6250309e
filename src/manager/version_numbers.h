#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace qv {

// A program version as numbers, the most significant first ("2.1.0.17"). Arrays compare
// number by number, so 2.0.0.10 is newer than 2.0.0.9, which a comparison of texts gets wrong.
using VersionNumbers = std::array<std::uint32_t, 4>;

// The numbers of a version text: one to four decimal numbers joined by "." (missing trailing
// numbers count as 0), blanks around the text allowed; nothing for any other text.
std::optional<VersionNumbers> ParseVersion(std::string_view text);

}  // namespace qv
