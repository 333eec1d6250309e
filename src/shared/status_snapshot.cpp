/*
 * Encodes a StatusSnapshot as lines of "Name=value" text and decodes it back strictly. Encoding
 * writes the four fixed lines in the order of kNames, turning line feeds inside the two text
 * values into blanks, then adds the charge and runtime lines only when they have values. Decoding
 * takes lines off the front of the text one at a time with TakeLine, so a missing, renamed or
 * reordered line fails the whole decode, and so does any text left over after the optional lines.
 */
#include "shared/status_snapshot.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace qv {

namespace {

// The array's order is the order of the lines, and the decoder reads index 2 as the link flag and
// index 3 as the countdown.
constexpr std::string_view kNames[] = {"Reply", "Info", "LinkLost", "Countdown"};
// The lines that follow when the UPS gives their values, in this order.
constexpr std::string_view kCharge = "Charge";
constexpr std::string_view kRuntime = "Runtime";

// A line feed inside a value would end its line early and move the next name out of place, so each
// one becomes a blank: "a\nb" gives "a b".
std::string OneLine(std::string_view value) {
    std::string line(value);
    std::replace(line.begin(), line.end(), '\n', ' ');
    return line;
}

// The value of the line "Name=value" that `text` begins with, the line taken off `text`;
// nothing when the text does not begin with such a line.
std::optional<std::string_view> TakeLine(std::string_view& text, std::string_view name) {
    // A last line with no line feed is not taken, so a text cut off partway through a line fails
    // the decode.
    size_t end = text.find('\n');
    if (end == std::string_view::npos)
        return std::nullopt;
    std::string_view line = text.substr(0, end);
    // The name must be followed directly by "=": with name "Info", both "Infos=1" and a bare
    // "Info" are refused.
    if (line.substr(0, name.size()) != name || line.size() == name.size() ||
        line[name.size()] != '=')
        return std::nullopt;
    text.remove_prefix(end + 1);
    return line.substr(name.size() + 1);
}

// A whole decimal number from `lowest` up to `highest`.
std::optional<int> Number(std::string_view text, int lowest, int highest) {
    int value = 0;
    // from_chars takes no leading "+" or blank, and the end check refuses trailing bytes: "12x"
    // fails, and "-1" fails the range.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < lowest ||
        value > highest)
        return std::nullopt;
    return value;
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
    if (snapshot.chargePercent)
        text.append(kCharge).append("=").append(std::to_string(*snapshot.chargePercent) + "\n");
    if (snapshot.runtimeSeconds)
        text.append(kRuntime).append("=").append(std::to_string(*snapshot.runtimeSeconds) + "\n");
    return text;
}

std::optional<StatusSnapshot> DecodeStatusSnapshot(std::string_view text) {
    std::string_view values[std::size(kNames)];
    for (size_t i = 0; i < std::size(kNames); ++i) {
        auto value = TakeLine(text, kNames[i]);
        if (!value)
            return std::nullopt;
        values[i] = *value;
    }
    if (values[2] != "0" && values[2] != "1")
        return std::nullopt;
    auto countdown = Number(values[3], 0, std::numeric_limits<int>::max());
    if (!countdown)
        return std::nullopt;
    StatusSnapshot snapshot{std::string(values[0]), std::string(values[1]),
                            values[2] == "1",       *countdown,
                            std::nullopt,           std::nullopt};
    // With no Charge line, chargePercent stays empty; a Charge line outside 0..100 fails the whole
    // decode.
    if (auto charge = TakeLine(text, kCharge)) {
        if (!(snapshot.chargePercent = Number(*charge, 0, 100)))
            return std::nullopt;
    }
    if (auto runtime = TakeLine(text, kRuntime)) {
        if (!(snapshot.runtimeSeconds = Number(*runtime, 0, std::numeric_limits<int>::max())))
            return std::nullopt;
    }
    // Anything still left is refused, including a Charge line that comes after Runtime, since the
    // Charge lookup above did not match it.
    if (!text.empty())
        return std::nullopt;
    return snapshot;
}

}  // namespace qv
