#include "shared/status_snapshot.h"

#include <algorithm>
#include <charconv>

namespace qv {

namespace {

constexpr std::string_view kNames[] = {"Reply", "Info", "LinkLost", "Countdown"};

std::string OneLine(std::string_view value) {
    std::string line(value);
    std::replace(line.begin(), line.end(), '\n', ' ');
    return line;
}

}  // namespace

std::string EncodeStatusSnapshot(const StatusSnapshot& snapshot) {
    const std::string values[] = {OneLine(snapshot.reply), OneLine(snapshot.info),
                                  snapshot.linkLost ? "1" : "0",
                                  std::to_string(snapshot.countdownSeconds)};
    std::string text;
    for (size_t i = 0; i < std::size(kNames); ++i) {
        text.append(kNames[i]).append("=").append(values[i]).append("\n");
    }
    return text;
}

std::optional<StatusSnapshot> DecodeStatusSnapshot(std::string_view text) {
    std::string_view values[std::size(kNames)];
    for (size_t i = 0; i < std::size(kNames); ++i) {
        size_t end = text.find('\n');
        if (end == std::string_view::npos)
            return std::nullopt;
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        if (line.substr(0, kNames[i].size()) != kNames[i] || line.size() == kNames[i].size() ||
            line[kNames[i].size()] != '=')
            return std::nullopt;
        values[i] = line.substr(kNames[i].size() + 1);
    }
    if (!text.empty() || (values[2] != "0" && values[2] != "1"))
        return std::nullopt;
    StatusSnapshot snapshot{std::string(values[0]), std::string(values[1]), values[2] == "1", 0};
    const std::string_view countdown = values[3];
    auto [end, error] = std::from_chars(countdown.data(), countdown.data() + countdown.size(),
                                        snapshot.countdownSeconds);
    if (error != std::errc() || end != countdown.data() + countdown.size() ||
        snapshot.countdownSeconds < 0)
        return std::nullopt;
    return snapshot;
}

}  // namespace qv
