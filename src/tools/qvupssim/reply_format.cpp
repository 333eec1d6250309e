/*
 * Formats the status reply from the model's readings in the fixed field widths of the protocol.
 */
#include "tools/qvupssim/reply_format.h"

#include <algorithm>
#include <cstdio>

namespace qv::sim {

std::string FormatStatus(const UpsReadings& r) {
    char text[96];
    // Zero padding keeps widths fixed, so 0.0 volts prints as "000.0"; clamping the load keeps it
    // within three digits.
    std::snprintf(text, sizeof text, "(%05.1f %05.1f %05.1f %03d %04.1f %04.1f %04.1f ",
                  r.inputVoltage, r.faultVoltage, r.outputVoltage,
                  std::clamp(r.loadPercent, 0, 999), r.frequency, r.batteryVoltage, r.temperature);
    return text + r.flags + "\r";
}

}  // namespace qv::sim
