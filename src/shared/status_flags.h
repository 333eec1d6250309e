#pragma once

#include <array>
#include <string_view>

namespace qv {

// The seven status flags whose edges raise events, by position in the status field, with the
// character that sets each (position 4 is set by "0": a line-interactive UPS).
struct StatusFlag {
    int position;
    char setBy;
    int risingEvent;
    int fallingEvent;
};

// In the order the status-change step handles them.
inline constexpr std::array<StatusFlag, 7> kStatusFlags{{
    {0, '1', 10, 11},  // utility failure
    {1, '1', 16, 17},  // battery low
    {2, '1', 12, 13},  // AVR active
    {3, '1', 18, 19},  // UPS failed
    {4, '0', 14, 15},  // line-interactive
    {5, '1', 6, 7},    // test in progress
    {6, '1', 5, 4},    // shutdown active
}};

// The remembered flags, all false when the service starts.
struct StatusFlags {
    std::array<bool, 8> set{};  // by position; position 7 is not used

    bool UtilityFailure() const { return set[0]; }
    bool BatteryLow() const { return set[1]; }
};

inline bool FlagIsSet(std::string_view statusField, const StatusFlag& flag) {
    return statusField[static_cast<size_t>(flag.position)] == flag.setBy;
}

}  // namespace qv
