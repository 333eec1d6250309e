#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qv {

// A usage: its page in the high 16 bits, its id in the low 16 (HID 1.11, 6.2.2.8).
using HidUsage = uint32_t;
constexpr HidUsage MakeUsage(uint16_t page, uint16_t id) {
    return (HidUsage{page} << 16) | id;
}
constexpr uint16_t UsagePage(HidUsage usage) {
    return static_cast<uint16_t>(usage >> 16);
}

enum class HidReportKind : uint8_t { Input, Output, Feature };

// One value of a report: an element of a main item, with the global and local state that was in
// effect for it.
struct HidField {
    uint8_t reportId = 0;
    HidReportKind kind = HidReportKind::Input;
    // The usages of the enclosing collections, outermost first, then the field's own usage.
    std::vector<HidUsage> path;
    // Where the value starts in the report's data, which follows the report id byte.
    uint32_t bitOffset = 0;
    uint16_t bitSize = 0;
    // The main item's Report Count and this field's place among its elements.
    uint16_t count = 1;
    uint16_t index = 0;
    int64_t logicalMin = 0;
    int64_t logicalMax = 0;
    int64_t physicalMin = 0;
    int64_t physicalMax = 0;
    uint32_t unit = 0;
    int8_t unitExponent = 0;
    // The main item's data bits: 0 constant, 1 variable, 2 relative...
    uint32_t flags = 0;

    HidUsage Usage() const { return path.back(); }
    bool Variable() const { return (flags & 0x02) != 0; }
    bool operator==(const HidField&) const = default;
};

// The length of one report, in bits of data.
struct HidReportSize {
    HidReportKind kind = HidReportKind::Input;
    uint8_t reportId = 0;
    uint32_t bits = 0;

    bool operator==(const HidReportSize&) const = default;
};

// A parsed report descriptor.
struct HidDescriptor {
    std::vector<HidField> fields;
    std::vector<HidReportSize> reports;
    // The usages of the top-level application collections.
    std::vector<HidUsage> applications;
    // The device numbers its reports: each one travels with its id byte.
    bool numbered = false;

    // Bytes of data (the id byte not counted) in the report of this kind and id; 0 for none.
    size_t ReportLength(HidReportKind kind, uint8_t reportId) const;
    // The ids of the reports of one kind, ascending.
    std::vector<uint8_t> ReportIds(HidReportKind kind) const;
    // An application collection of the Power Device page: UPS or Power Supply.
    bool IsPowerDevice() const;
};

// What a parse found, or why the descriptor was refused.
struct HidDescriptorParse {
    std::optional<HidDescriptor> descriptor;
    std::string error;
};

// Limits beyond which a descriptor is refused as absurd. The descriptor length is the kernel's
// HID_MAX_DESCRIPTOR_SIZE; the others are far above what any UPS describes.
inline constexpr size_t kMaxDescriptorLength = 4096;
inline constexpr size_t kMaxCollectionDepth = 16;
inline constexpr size_t kMaxGlobalStackDepth = 8;
inline constexpr uint32_t kMaxReportSize = 256;
inline constexpr uint32_t kMaxReportCount = 4096;
inline constexpr size_t kMaxReportBytes = 4096;
inline constexpr size_t kMaxFields = 16384;

// Reads a report descriptor (Device Class Definition for HID 1.11, section 6.2.2). A descriptor
// that is truncated, unbalanced, or beyond the limits above is refused with the reason and the
// byte offset of the item at fault.
HidDescriptorParse ParseHidDescriptor(std::span<const uint8_t> descriptor);

}  // namespace qv
