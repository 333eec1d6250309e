#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace qv {

// Report lengths as the device's capabilities state them: the longest report of each kind in
// bytes, plus one byte for the report identifier (also when the device numbers no reports);
// 0 for a kind the device does not have.
struct HidReportLengths {
    size_t input = 0;
    size_t output = 0;
    size_t feature = 0;
    // The device numbers its reports: each one travels with its identifier byte.
    bool numbered = false;

    bool operator==(const HidReportLengths&) const = default;
};

// Reads the lengths from a HID report descriptor (Device Class Definition for HID 1.11,
// section 6.2.2): Report Size x Report Count summed per kind and report identifier. A
// truncated descriptor gives what its complete items describe.
HidReportLengths ParseReportDescriptor(std::span<const uint8_t> descriptor);

}  // namespace qv
