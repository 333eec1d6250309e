/*
 * Turns the program's argument list into ManagerArguments, returning nothing on the first unknown
 * option, missing value, out-of-range number or unknown page. "--version" and "--help" are bare
 * flags; every other option consumes the next argument. A screenshot without "--home" is rejected
 * after the loop.
 */
#include "manager/manager_arguments.h"

#include "shared/text.h"

#include <algorithm>
#include <iterator>

namespace qv {

namespace {

// Fails both on text that does not parse and on numbers below `lowest`, so "0" passes for "--wait"
// (lowest 0) but not for "--time-scale" (lowest 1).
std::optional<int> PositiveNumber(const std::string& text, int lowest) {
    auto number = ParseInt(text);
    if (!number || *number < lowest)
        return std::nullopt;
    return number;
}

}  // namespace

std::optional<ManagerArguments> ParseManagerArguments(const std::vector<std::string>& args) {
    ManagerArguments parsed;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--version" || arg == "--help") {
            (arg == "--version" ? parsed.version : parsed.help) = true;
            continue;
        }
        if (i + 1 >= args.size())
            return std::nullopt;  // every other option takes a value
        // Advancing `i` here skips the value, so {"--wait", "3"} reads "3" and the loop then ends.
        const std::string& value = args[++i];
        if (arg == "--home") {
            parsed.home = value;
        } else if (arg == "--time-scale") {
            auto scale = PositiveNumber(value, 1);
            if (!scale)
                return std::nullopt;
            parsed.timeScale = *scale;
        } else if (arg == "--screenshot") {
            parsed.screenshot = value;
        } else if (arg == "--page") {
            // Only the names listed in kScreenshotPages are accepted.
            if (std::find(std::begin(kScreenshotPages), std::end(kScreenshotPages), value) ==
                std::end(kScreenshotPages))
                return std::nullopt;
            parsed.page = value;
        } else if (arg == "--wait") {
            auto seconds = PositiveNumber(value, 0);
            if (!seconds)
                return std::nullopt;
            parsed.waitSeconds = *seconds;
        } else {
            return std::nullopt;
        }
    }
    // A screenshot is of a given installation, never of whatever the defaults find.
    if (parsed.screenshot && !parsed.home)
        return std::nullopt;
    return parsed;
}

}  // namespace qv
