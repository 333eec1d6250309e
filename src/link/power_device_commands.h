#pragma once

#include "link/hid_power_map.h"
#include "link/power_device_state.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// One feature write that a text command comes to.
struct PowerWrite {
    PowerQuantity target;
    // Seconds for a delay; otherwise the logical value itself (an enumeration, or -1 to cancel).
    enum class Kind { Logical, Seconds } kind = Kind::Logical;
    double value = 0;

    bool operator==(const PowerWrite&) const = default;
};

// The writes in order, or why the command cannot be carried out on this UPS.
struct PowerCommandPlan {
    std::vector<PowerWrite> writes;
    std::string error;
    // What of the command is left out while the rest goes ahead.
    std::string warning;
};

// Maps a text command of the protocol onto the device's features:
//   "T" a quick self-test, "TL" a deep one, "CT" aborts it;
//   "Q" switches the beeper between enabled and disabled;
//   "C" cancels a pending shutdown (DelayBeforeShutdown -1);
//   "S" mm ["R" nnnn] switches the output off after mm minutes and, with "R", on again nnnn
//   minutes after that: both delays count from the moment they are written, so the startup
//   delay is written first and is the sum of the two. A UPS without DelayBeforeStartup is
//   still switched off, with a warning that it will not come on by itself.
// The carriage return at the end is optional. `state` gives the beeper's current setting and
// which features the device has.
PowerCommandPlan PlanPowerCommand(std::string_view command, const PowerDeviceState& state);

}  // namespace qv
