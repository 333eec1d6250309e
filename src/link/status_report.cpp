/*
 * Turns a status snapshot into a report for a person or for JSON clients. ParseStatus splits the
 * kept status reply into fields. DecimalNumber normalizes each reading listed in kReadings,
 * StatusFlagWords turns the eight status characters into words, and DescriptionFields splits the
 * kept description. StatusReportText writes one padded line per item, and StatusReportJson writes
 * one object with the same content under fixed keys. Neither keeps state, so calls may come in any
 * order.
 */
#include "link/status_report.h"

#include "link/ups_protocol.h"
#include "shared/status_flags.h"
#include "shared/text.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace qv {

namespace {

// The readings of a status reply, by field position, with the unit each is shown in.
struct Reading {
    size_t field;
    const char* label;
    const char* key;
    const char* unit;
};
// Listed in the order the report shows them, not by field; field 1 is not reported, and field 7 is
// the status characters, which are handled apart.
constexpr Reading kReadings[] = {
    {0, "Input voltage", "input_voltage_v", "V"},
    {2, "Output voltage", "output_voltage_v", "V"},
    {5, "Battery voltage", "battery_voltage_v", "V"},
    {3, "Load", "load_percent", "%"},
    {4, "Frequency", "frequency_hz", "Hz"},
    {6, "Temperature", "temperature_c", "°C"},
};

// The separator goes in only once the text is non-empty, so leading empty parts add nothing: {"",
// "A", "B"} with ", " gives "A, B".
std::string Joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string text;
    for (const auto& part : parts) {
        if (!text.empty())
            text += separator;
        text += part;
    }
    return text;
}

std::string JsonString(std::string_view text) {
    std::string json = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            json.push_back('\\');
            json.push_back(static_cast<char>(c));
        } else if (c < 0x20 || c == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            json += escaped;
        } else {
            json.push_back(static_cast<char>(c));
        }
    }
    return json + "\"";
}

std::string JsonList(const std::vector<std::string>& items) {
    std::string json = "[";
    for (const auto& item : items) {
        // More than the bracket means an item is already in, which holds even for an empty item,
        // since JsonString gives it two quotes.
        if (json.size() > 1)
            json += ", ";
        json += JsonString(item);
    }
    return json + "]";
}

}  // namespace

std::optional<std::string> DecimalNumber(std::string_view field) {
    // Only the first point splits; a second one lands in the fraction and fails the digit test, so
    // "1.2.3" gives nothing, as do "25." and ".5".
    size_t point = field.find('.');
    std::string_view whole = field.substr(0, point);
    std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : field.substr(point + 1);
    auto digits = [](std::string_view part) {
        return !part.empty() && part.find_first_not_of("0123456789") == std::string_view::npos;
    };
    if (!digits(whole) || (point != std::string_view::npos && !digits(fraction)))
        return std::nullopt;
    // Leading zeros go but one digit always stays: "025" gives "25", "000" gives "0". Here whole
    // is non-empty, so size() - 1 cannot wrap; the fraction is kept as it is, so "230.0" stays
    // "230.0".
    whole.remove_prefix(std::min(whole.find_first_not_of('0'), whole.size() - 1));
    std::string number(whole);
    if (point != std::string_view::npos)
        number.append(".").append(fraction);
    return number;
}

std::vector<std::string> DescriptionFields(std::string_view info) {
    std::vector<std::string> fields;
    if (Trim(info).empty())
        return fields;
    size_t start = 0;
    // Each carriage return ends a field and the rest is the last one, so a trailing carriage
    // return gives an empty last field; " A\rB\rC" gives "A", "B", "C".
    while (start <= info.size()) {
        size_t end = std::min(info.find('\r', start), info.size());
        fields.push_back(Trim(info.substr(start, end - start)));
        start = end + 1;
    }
    return fields;
}

std::vector<std::string> StatusFlagWords(std::string_view statusBits) {
    std::vector<std::string> words;
    if (statusBits.size() != kStatusFlagWords.size())
        return words;
    // If several flags name one position, the last one listed wins.
    for (size_t position = 0; position < kStatusFlagWords.size(); ++position) {
        // Positions 0 to 6 are set as the status-change step reads them; the beeper by "1".
        char setBy = '1';
        for (const StatusFlag& flag : kStatusFlags) {
            if (flag.position == static_cast<int>(position))
                setBy = flag.setBy;
        }
        if (statusBits[position] == setBy)
            words.emplace_back(kStatusFlagWords[position]);
    }
    return words;
}

std::string StatusReportText(const StatusSnapshot& snapshot) {
    std::string text;
    // Labels padded so that the values start in one column.
    auto line = [&](std::string_view label, std::string_view value) {
        // 16 - label.size() is unsigned, so every label must be at most 16 characters; "Load" gets
        // 12 blanks after its colon, putting each value 17 characters in.
        text.append(label).append(":").append(16 - label.size(), ' ').append(value).append("\n");
    };
    // The reply is parsed as a status text without its "("; when it does not parse, the charge,
    // runtime and status lines are left out too.
    auto reading = ParseStatus(snapshot.reply);
    if (reading) {
        for (const Reading& r : kReadings) {
            auto number = DecimalNumber(reading->fields[r.field]);
            line(r.label, number ? *number + " " + r.unit : "unknown");
        }
        if (snapshot.chargePercent)
            line("Battery charge", std::to_string(*snapshot.chargePercent) + " %");
        if (snapshot.runtimeSeconds) {
            // Minutes are whole: 150 s shows as "150 s (2 min)".
            line("Runtime left", std::to_string(*snapshot.runtimeSeconds) + " s (" +
                                     std::to_string(*snapshot.runtimeSeconds / 60) + " min)");
        }
        auto words = StatusFlagWords(reading->StatusBits());
        line("Status", words.empty() ? "no flag set" : Joined(words, ", "));
    } else {
        line("Readings", "no status reply yet");
    }
    auto description = DescriptionFields(snapshot.info);
    line("Description", description.empty() ? "unknown" : Joined(description, ", "));
    line("Link", snapshot.linkLost ? "lost" : "up");
    // Zero or less shows as "none"; the JSON report gives the number as it is.
    line("Countdown",
         snapshot.countdownSeconds > 0 ? std::to_string(snapshot.countdownSeconds) + " s" : "none");
    return text;
}

std::string StatusReportJson(const StatusSnapshot& snapshot) {
    auto reading = ParseStatus(snapshot.reply);
    std::string json = "{\"reply\": " + JsonString(snapshot.reply);
    for (const Reading& r : kReadings) {
        auto number = reading ? DecimalNumber(reading->fields[r.field]) : std::nullopt;
        // Numbers go in unquoted, which is valid JSON because DecimalNumber leaves only digits and
        // one point, with no leading zeros.
        json.append(", \"").append(r.key).append("\": ").append(number ? *number : "null");
    }
    auto optional = [](const std::optional<int>& value) {
        return value ? std::to_string(*value) : std::string("null");
    };
    json += ", \"battery_charge_percent\": " + optional(snapshot.chargePercent);
    json += ", \"runtime_s\": " + optional(snapshot.runtimeSeconds);
    // Without a parsed reading the flags are an empty list, never null.
    json += ", \"flags\": " +
            JsonList(reading ? StatusFlagWords(reading->StatusBits()) : std::vector<std::string>{});
    json += ", \"description\": " + JsonList(DescriptionFields(snapshot.info));
    json += std::string(", \"link_lost\": ") + (snapshot.linkLost ? "true" : "false");
    json += ", \"countdown_s\": " + std::to_string(snapshot.countdownSeconds) + "}";
    return json;
}

}  // namespace qv
