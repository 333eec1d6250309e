#include "manager/version_numbers.h"

#include "shared/text.h"

#include <charconv>
#include <string>

namespace qv {

std::optional<VersionNumbers> ParseVersion(std::string_view text) {
    const std::string trimmed = Trim(text);
    VersionNumbers numbers{};
    const char* position = trimmed.data();
    const char* end = trimmed.data() + trimmed.size();
    for (std::uint32_t& number : numbers) {
        // from_chars takes no sign, so only digits make a number.
        auto [after, error] = std::from_chars(position, end, number);
        if (error != std::errc() || after == position)
            return std::nullopt;
        position = after;
        if (position == end)
            return numbers;
        if (*position != '.')
            return std::nullopt;
        ++position;
    }
    return std::nullopt;  // a fifth number, or a "." at the end
}

}  // namespace qv
