#pragma once

#include "link/hid_descriptor.h"
#include "link/power_device_state.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv {

// Reports of a device by kind and id, each with its id byte first.
using HidReports = std::map<std::pair<HidReportKind, uint8_t>, std::vector<uint8_t>>;

// The descriptor's fields, one line each, padding left out: kind, report id, bit offset and size
// (and the element's place when its main item has several), usage path, logical range, physical
// range when there is one, unit and exponent when there are, and, when `reports` holds the
// field's report, its logical value and what that is in SI units.
std::string HidFieldListing(const HidDescriptor& descriptor, const HidReports& reports);

// What a HID Power Device UPS says after its reports, in words and numbers: the status reply it
// amounts to, then each reading, charge and runtime, and the flags, as `qvctl status` shows
// them. `info` is the information reply ("#..."), or empty.
std::string PowerDeviceSummary(const PowerDeviceState& state, std::string_view info);

}  // namespace qv
