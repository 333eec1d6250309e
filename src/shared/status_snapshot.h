#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qv {

// Where the service publishes its status snapshot: a shared-memory object beside the board,
// which only the service may write (the board is the group's to write), so that a reader such
// as `qvctl status` always finds the latest and can trust it.
inline std::string StatusObjectName(const std::string& boardName) {
    return boardName + ".status";
}

// What the service knows of the UPS at one moment.
struct StatusSnapshot {
    std::string reply;  // the last status reply, without its "(" (LinkState::LastReply)
    std::string info;   // the description as the service keeps it (LinkState::InfoText)
    bool linkLost = false;
    int countdownSeconds = 0;  // 0: no shutdown countdown runs
    // From a UPS that tells them (a HID Power Device).
    std::optional<int> chargePercent{};
    std::optional<int> runtimeSeconds{};

    bool operator==(const StatusSnapshot&) const = default;
};

// The snapshot as text: four lines "Name=value", each ended by a line feed, in this order:
//   Reply=<status reply>        Info=<description, its fields separated by carriage returns>
//   LinkLost=0 or 1             Countdown=<seconds left, 0 when none runs>
// then, only when the UPS gives them (so that the text of any other UPS is as before):
//   Charge=<battery charge in percent>    Runtime=<runtime left in seconds>
// A line feed inside a value (which no decoded reply holds) is written as a blank.
std::string EncodeStatusSnapshot(const StatusSnapshot& snapshot);
// The snapshot back from its text; nothing when a line is missing, out of order, unknown or
// malformed.
std::optional<StatusSnapshot> DecodeStatusSnapshot(std::string_view text);

// The countdown's 250 ms ticks as whole seconds, a started second counting as one.
inline int CountdownSeconds(int ticks) {
    return ticks > 0 ? (ticks + 3) / 4 : 0;
}

}  // namespace qv
