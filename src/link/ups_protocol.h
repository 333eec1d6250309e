#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

// Command texts of the UPS protocol: ASCII ending in one carriage return.
inline constexpr std::string_view kStatusRequest = "Q1\r";
inline constexpr std::string_view kInfoRequest = "I\r";
inline constexpr std::string_view kTestCommand = "T\r";
inline constexpr std::string_view kCancelCommand = "C\r";
// Commands the text protocol's UPSes share beyond the system's own: a battery test that runs
// until the battery is low, the end of a test, and the beeper switched on or off.
inline constexpr std::string_view kDeepTestCommand = "TL\r";
inline constexpr std::string_view kCancelTestCommand = "CT\r";
inline constexpr std::string_view kBeeperToggleCommand = "Q\r";

// Replies are at most this many characters once their lead character is dropped.
inline constexpr size_t kReplyLimit = 100;

// One status reply: eight blank-separated fields, the last being the eight status characters.
struct UpsReading {
    std::array<std::string, 8> fields;

    const std::string& InputVoltage() const { return fields[0]; }
    const std::string& OutputVoltage() const { return fields[2]; }
    const std::string& LoadPercent() const { return fields[3]; }
    const std::string& BatteryVoltage() const { return fields[5]; }
    const std::string& StatusBits() const { return fields[7]; }
};

// The first three texts of an information reply.
struct UpsInfo {
    std::string first;
    std::string second;
    std::string third;
};

// Whether the text holds a control character: a byte below 0x20, 0x7F, or a C1 control as UTF-8
// writes it (C2 80..C2 9F). A reply trimmed of its blanks and its carriage return holds none;
// one that does is two replies run together, or a forgery whose line feed would pass on to the
// data history and to network clients as a line of its own, or whose CSI or OSC would act on
// the terminal that shows it.
bool HoldsControlByte(std::string_view text);

// Overwrites the first "2?" that starts at the second character or later with "19".
std::string ApplyTwoQuestionRule(std::string_view reply);

// The status reply as the service keeps it: characters 2 to 101 (drops the "(").
std::string StatusTextOf(std::string_view reply);

// The trimmed field 7 of a status text (the status flags as received).
std::string StatusFieldOf(std::string_view statusText);

// The eight fields of a status text, whose "(" is already gone; nothing when the flags field
// is not exactly eight characters.
std::optional<UpsReading> ParseStatus(std::string_view statusText);

// The three fields of an information reply ("#" included); nothing without the "#" or with a
// control byte inside. Runs of two or more blanks separate the fields.
std::optional<UpsInfo> ParseInfo(std::string_view reply);

// The information text kept by the service: a blank, then the three fields separated by
// carriage returns.
std::string ServiceInfoText(const UpsInfo& info);

// The UPS description the desktop manager shows: the first field (a blank for "-"), then the
// second field after a carriage return unless it is "-", then a carriage return and the third.
std::string ManagerInfoText(const UpsInfo& info);

// The "S" command: "S" + delay + power-on suffix + carriage return.
std::string ShutdownCommand(std::string_view delayText, std::string_view powerOnSuffix);

}  // namespace qv
