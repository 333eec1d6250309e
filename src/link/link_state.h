#pragma once

#include <optional>
#include <string>

namespace qv {

// What the service knows about its link to the UPS, shared by the poll step, the links and the
// link-loss check.
struct LinkState {
    // A blank, the three information fields separated by carriage returns; empty until the UPS
    // has answered an information request since start or since the link was lost.
    std::string InfoText;
    // Information requests sent since start or since the link was lost.
    int InfoAttempts = 0;
    // Commands written to the serial port since the last byte was received.
    int UnansweredSends = 0;
    // The link is considered lost.
    bool CommLost = false;
    // The UPS has answered an information request since start.
    bool InfoAnswered = false;
    // The last status reply as received, without its "(" (at most 100 characters).
    std::string LastReply;
    // The last status reply that was published and decoded.
    std::string PreviousReply;
    // The trimmed flags field of the last status reply looked at.
    std::string StatusField;
    // Battery charge in percent and runtime left in seconds, from a UPS that tells them (a HID
    // Power Device); forgotten with the link.
    std::optional<int> BatteryCharge;
    std::optional<int> RuntimeSeconds;
};

}  // namespace qv
