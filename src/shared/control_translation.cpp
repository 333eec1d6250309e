#include "shared/control_translation.h"

#include "shared/text.h"

#include <algorithm>
#include <string>

namespace qv {

namespace {

// Patterns over "CONTROL.PROPERTY"; "*" stands for any run of characters, dots included.
constexpr std::string_view kNotTranslated[] = {
    "*.Bars*",  "*.Categories",        "*.Category",           "*.DefaultExt",      "*.Name",
    "*.Value*", "cbShutdownMode.Text", "cbShutdownMode1.Text", "fmMainQVM.Caption", "Msg.*",
};

// Matches with "*" as a wildcard, ASCII case ignored. On a mismatch after a "*", that "*" takes
// one more character and the rest is tried again.
bool WildcardMatch(std::string_view text, std::string_view pattern) {
    size_t t = 0, p = 0;
    size_t starPattern = std::string_view::npos, starText = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starPattern = p++;
            starText = t;
        } else if (p < pattern.size() && IEquals(pattern.substr(p, 1), text.substr(t, 1))) {
            ++p;
            ++t;
        } else if (starPattern != std::string_view::npos) {
            p = starPattern + 1;
            t = ++starText;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

}  // namespace

bool IsTranslatable(std::string_view control, std::string_view property) {
    std::string key = std::string(control) + "." + std::string(property);
    return std::none_of(std::begin(kNotTranslated), std::end(kNotTranslated),
                        [&](std::string_view pattern) { return WildcardMatch(key, pattern); });
}

}  // namespace qv
