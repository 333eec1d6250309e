#pragma once

#include "link/hid_descriptor.h"

#include <span>
#include <string>

namespace qv {

// Pages of the HID Power Device class (Usage Tables for HID Power Devices 1.0).
inline constexpr uint16_t kPowerDevicePage = 0x84;
inline constexpr uint16_t kBatterySystemPage = 0x85;

// The usage's name in those tables ("ACPresent"); otherwise eight hexadecimal digits, page and
// id ("ff860024").
std::string UsageName(HidUsage usage);

// A usage path as dotted names ("UPS.PowerSummary.PresentStatus.ACPresent").
std::string UsagePathName(std::span<const HidUsage> path);

}  // namespace qv
