/*
 * Turns a USB HID report descriptor into its report fields, each report's size, and the usages of
 * its top-level application collections. A Parser reads the items one after another. Global items
 * set the current Globals, which Push and Pop save and restore. Local items gather usages that the
 * next main item consumes. Main items open or close collections or lay out Input, Output and
 * Feature fields, each starting where its report's bit count had reached. Bad or oversized input
 * stops the parse with a message naming the byte offset, and no descriptor is returned.
 */
#include "link/hid_descriptor.h"

#include <algorithm>

namespace qv {

namespace {

// Item types and tags (HID 1.11, 6.2.2.4 to 6.2.2.8).
enum ItemType : uint8_t { kMain = 0, kGlobal = 1, kLocal = 2 };
enum MainTag : uint8_t {
    kInput = 0x8,
    kOutput = 0x9,
    kCollection = 0xA,
    kFeature = 0xB,
    kEndCollection = 0xC,
};
enum GlobalTag : uint8_t {
    kUsagePage = 0x0,
    kLogicalMinimum = 0x1,
    kLogicalMaximum = 0x2,
    kPhysicalMinimum = 0x3,
    kPhysicalMaximum = 0x4,
    kUnitExponent = 0x5,
    kUnit = 0x6,
    kReportSize = 0x7,
    kReportId = 0x8,
    kReportCount = 0x9,
    kPush = 0xA,
    kPop = 0xB,
};
enum LocalTag : uint8_t { kUsage = 0x0, kUsageMinimum = 0x1, kUsageMaximum = 0x2 };
constexpr uint8_t kLongItem = 0xFE;
constexpr uint8_t kApplicationCollection = 0x01;
constexpr uint16_t kPowerDevicePage = 0x84;

// One short item's data as both readings: minimum and maximum items are signed, but some
// devices write an unsigned maximum in too few bytes (0xFF for 255).
struct ItemData {
    // The data bytes read little-endian and zero-extended: one byte 0xFF is 255.
    uint32_t raw = 0;
    // The same bytes sign-extended from their own size: one byte 0xFF is -1.
    int64_t signedValue = 0;
    size_t size = 0;
};

// A range item: signed, unless the device meant its maximum unsigned.
struct Bound {
    int64_t signedValue = 0;
    int64_t unsignedValue = 0;
};

// State that lasts from item to item until it is changed or popped; a Push copies all of it, the
// report ID included.
struct Globals {
    uint16_t usagePage = 0;
    Bound logicalMin, logicalMax, physicalMin, physicalMax;
    uint32_t unit = 0;
    int8_t unitExponent = 0;
    uint32_t reportSize = 0;
    uint32_t reportCount = 0;
    uint8_t reportId = 0;
};

struct Collection {
    // The first usage listed before the Collection item, or 0 when there was none.
    HidUsage usage;
};

// A maximum read signed that falls below its minimum is taken unsigned: with minimum 0, a one-byte
// maximum 0xFF reads -1, so 255 is used; with minimum -1 it stays -1.
int64_t MaximumOf(const Bound& minimum, const Bound& maximum) {
    return maximum.signedValue < minimum.signedValue ? maximum.unsignedValue : maximum.signedValue;
}

// HID 1.11 writes the exponent as a signed nibble; a value above 15 is taken as a signed byte,
// as some devices write it.
int8_t ExponentOf(const ItemData& data) {
    // A nibble from 8 to 15 is negative: 0x0E gives 14 - 16 = -2, and 0x05 gives 5. A larger
    // value, such as two bytes 0xFFFE, uses its signed reading (-2), clamped to int8_t.
    if (data.raw <= 0x0F)
        return static_cast<int8_t>(data.raw >= 8 ? static_cast<int>(data.raw) - 16 : data.raw);
    return static_cast<int8_t>(std::clamp<int64_t>(data.signedValue, -128, 127));
}

std::string At(size_t offset) {
    return " at byte " + std::to_string(offset);
}

class Parser {
  public:
    explicit Parser(std::span<const uint8_t> bytes) : m_bytes(bytes) {}

    // Items lie back to back, each Item setting next to where the following one starts; the first
    // error ends the parse. A descriptor that ends with collections still open is refused as
    // truncated.
    HidDescriptorParse Run() {
        if (m_bytes.empty())
            return Refuse("the descriptor is empty");
        if (m_bytes.size() > kMaxDescriptorLength) {
            return Refuse("the descriptor is " + std::to_string(m_bytes.size()) +
                          " bytes long, more than " + std::to_string(kMaxDescriptorLength));
        }
        size_t at = 0;
        while (at < m_bytes.size()) {
            size_t next = 0;
            if (std::string error = Item(at, next); !error.empty())
                return Refuse(error);
            at = next;
        }
        if (!m_collections.empty()) {
            return Refuse("the descriptor ends inside " + std::to_string(m_collections.size()) +
                          " open collection(s): it is truncated");
        }
        return {std::move(m_result), {}};
    }

  private:
    static HidDescriptorParse Refuse(std::string error) { return {std::nullopt, std::move(error)}; }

    // The prefix's low two bits give the data size (3 meaning 4 bytes), the next two bits the item
    // type, and the high four the tag. For example, 0x75 is one data byte, a global item, tag 7
    // (Report Size).
    std::string Item(size_t at, size_t& next) {
        uint8_t prefix = m_bytes[at];
        if (prefix == kLongItem) {
            // Long items carry no report fields: skipped whole.
            if (m_bytes.size() - at < 3)
                return "long item" + At(at) + " runs past the end of the descriptor";
            next = at + 3 + m_bytes[at + 1];
            if (next > m_bytes.size())
                return "long item" + At(at) + " runs past the end of the descriptor";
            return {};
        }
        ItemData data;
        data.size = (prefix & 0x03) == 3 ? 4 : (prefix & 0x03);
        if (m_bytes.size() - at - 1 < data.size)
            return "item" + At(at) + " runs past the end of the descriptor";
        for (size_t i = 0; i < data.size; ++i)
            data.raw |= uint32_t{m_bytes[at + 1 + i]} << (8 * i);
        data.signedValue = data.raw;
        // Sign extension by the top bit of the last byte read: one byte 0x81 gives 129 - 256 =
        // -127, and four bytes 0xFFFFFFFF give -1. A zero-size item stays 0.
        if (data.size > 0 && (data.raw >> (8 * data.size - 1)) != 0)
            data.signedValue -= int64_t{1} << (8 * data.size);
        next = at + 1 + data.size;
        auto tag = static_cast<uint8_t>(prefix >> 4);
        switch ((prefix >> 2) & 0x03) {
            case kMain:
                return Main(tag, data, at);
            case kGlobal:
                return Global(tag, data, at);
            case kLocal:
                Local(tag, data);
                return {};
            default:
                return {};  // reserved item types are ignored, as HID 1.11 asks
        }
    }

    std::string Global(uint8_t tag, const ItemData& data, size_t at) {
        // Both readings are kept, since a maximum can be judged signed or unsigned only against
        // its minimum, which may come before or after it.
        Bound bound{data.signedValue, data.raw};
        switch (tag) {
            case kUsagePage:
                m_globals.usagePage = static_cast<uint16_t>(data.raw);
                break;
            case kLogicalMinimum:
                m_globals.logicalMin = bound;
                break;
            case kLogicalMaximum:
                m_globals.logicalMax = bound;
                break;
            case kPhysicalMinimum:
                m_globals.physicalMin = bound;
                break;
            case kPhysicalMaximum:
                m_globals.physicalMax = bound;
                break;
            case kUnitExponent:
                m_globals.unitExponent = ExponentOf(data);
                break;
            case kUnit:
                m_globals.unit = data.raw;
                break;
            case kReportSize:
                if (data.raw > kMaxReportSize) {
                    return "Report Size " + std::to_string(data.raw) + At(at) + " is more than " +
                           std::to_string(kMaxReportSize) + " bits";
                }
                m_globals.reportSize = data.raw;
                break;
            case kReportCount:
                if (data.raw > kMaxReportCount) {
                    return "Report Count " + std::to_string(data.raw) + At(at) + " is more than " +
                           std::to_string(kMaxReportCount);
                }
                m_globals.reportCount = data.raw;
                break;
            case kReportId:
                // Report ID 0 is refused here. Any ID item marks the descriptor as numbered;
                // fields laid out before it keep report 0.
                if (data.raw == 0 || data.raw > 255)
                    return "Report ID " + std::to_string(data.raw) + At(at) + " is not 1 to 255";
                m_globals.reportId = static_cast<uint8_t>(data.raw);
                m_result.numbered = true;
                break;
            case kPush:
                if (m_globalStack.size() >= kMaxGlobalStackDepth) {
                    return "Push" + At(at) + " nests deeper than " +
                           std::to_string(kMaxGlobalStackDepth);
                }
                m_globalStack.push_back(m_globals);
                break;
            case kPop:
                if (m_globalStack.empty())
                    return "Pop" + At(at) + " without a Push";
                m_globals = m_globalStack.back();
                m_globalStack.pop_back();
                break;
            default:
                break;
        }
        return {};
    }

    void Local(uint8_t tag, const ItemData& data) {
        // A four-byte usage names its page itself (an extended usage).
        HidUsage usage = data.size == 4 ? data.raw : MakeUsage(m_globals.usagePage, data.raw);
        switch (tag) {
            case kUsage:
                if (m_usages.size() < kMaxReportCount)
                    m_usages.push_back(usage);
                break;
            case kUsageMinimum:
                m_usageMinimum = usage;
                break;
            case kUsageMaximum:
                // A Usage Maximum without a Minimum adds nothing. A range adds each usage from
                // minimum to maximum: 0x10 to 0x12 adds three, and a minimum above the maximum
                // adds none.
                if (m_usageMinimum) {
                    for (HidUsage u = *m_usageMinimum;
                         u <= usage && m_usages.size() < kMaxReportCount; ++u)
                        m_usages.push_back(u);
                }
                m_usageMinimum.reset();
                break;
            default:
                break;
        }
    }

    std::string Main(uint8_t tag, const ItemData& data, size_t at) {
        std::string error;
        switch (tag) {
            case kCollection:
                if (m_collections.size() >= kMaxCollectionDepth) {
                    error = "Collection" + At(at) + " nests deeper than " +
                            std::to_string(kMaxCollectionDepth);
                    break;
                }
                // Only a collection at the outermost level whose data marks it as an Application
                // is recorded as an application, named by its first usage.
                if (m_collections.empty() && data.raw == kApplicationCollection)
                    m_result.applications.push_back(FirstUsage());
                m_collections.push_back({FirstUsage()});
                break;
            case kEndCollection:
                if (m_collections.empty()) {
                    error = "End Collection" + At(at) + " without a Collection";
                    break;
                }
                m_collections.pop_back();
                break;
            case kInput:
                error = Fields(HidReportKind::Input, data.raw, at);
                break;
            case kOutput:
                error = Fields(HidReportKind::Output, data.raw, at);
                break;
            case kFeature:
                error = Fields(HidReportKind::Feature, data.raw, at);
                break;
            default:
                break;
        }
        // Local items belong to one main item, so they are forgotten after every main item,
        // whatever its tag and even when it failed.
        m_usages.clear();
        m_usageMinimum.reset();
        return error;
    }

    HidUsage FirstUsage() const { return m_usages.empty() ? 0 : m_usages.front(); }

    std::string Fields(HidReportKind kind, uint32_t flags, size_t at) {
        uint32_t& bits = ReportBits(kind, m_globals.reportId);
        // Counted in 64 bits, so neither size times count nor its sum with bits can wrap before
        // the comparison.
        uint64_t itemBits = uint64_t{m_globals.reportSize} * m_globals.reportCount;
        if (bits + itemBits > 8 * kMaxReportBytes) {
            return "report " + std::to_string(m_globals.reportId) + " grows beyond " +
                   std::to_string(kMaxReportBytes) + " bytes" + At(at);
        }
        // Elements without a usage are padding.
        if (!m_usages.empty() && m_globals.reportSize > 0) {
            if (m_result.fields.size() + m_globals.reportCount > kMaxFields)
                return "more than " + std::to_string(kMaxFields) + " fields" + At(at);
            HidField field;
            field.reportId = m_globals.reportId;
            field.kind = kind;
            field.bitSize = static_cast<uint16_t>(m_globals.reportSize);
            field.count = static_cast<uint16_t>(m_globals.reportCount);
            field.logicalMin = m_globals.logicalMin.signedValue;
            field.logicalMax = MaximumOf(m_globals.logicalMin, m_globals.logicalMax);
            field.physicalMin = m_globals.physicalMin.signedValue;
            field.physicalMax = MaximumOf(m_globals.physicalMin, m_globals.physicalMax);
            field.unit = m_globals.unit;
            field.unitExponent = m_globals.unitExponent;
            field.flags = flags;
            for (const Collection& collection : m_collections)
                field.path.push_back(collection.usage);
            // The path is the usages of the open collections, outermost first, followed by a last
            // entry that each element sets to its own usage.
            field.path.push_back(0);
            for (uint32_t i = 0; i < m_globals.reportCount; ++i) {
                // Variable items take one usage each, the last one for the rest; an array's
                // elements hold indexes into its usages and are named by the first.
                size_t usage = field.Variable() ? std::min<size_t>(i, m_usages.size() - 1) : 0;
                // Example: a variable item with three usages and a count of 5 gives elements 0 to
                // 2 their own usages, and elements 3 and 4 take the third.
                field.path.back() = m_usages[usage];
                // Elements are packed one after another: with the report at 16 bits and a size of
                // 8, they start at bits 16, 24, 32 and so on.
                field.bitOffset = static_cast<uint32_t>(bits + i * m_globals.reportSize);
                field.index = static_cast<uint16_t>(i);
                m_result.fields.push_back(field);
            }
        }
        // Padding advances the report as well, so the next item starts after it.
        bits += static_cast<uint32_t>(itemBits);
        return {};
    }

    // There is one entry per kind and report ID, made with 0 bits on first use. The reference
    // points into reports, so it holds only until another report is added.
    uint32_t& ReportBits(HidReportKind kind, uint8_t reportId) {
        for (HidReportSize& report : m_result.reports) {
            if (report.kind == kind && report.reportId == reportId)
                return report.bits;
        }
        m_result.reports.push_back({kind, reportId, 0});
        return m_result.reports.back().bits;
    }

    std::span<const uint8_t> m_bytes;
    HidDescriptor m_result;
    Globals m_globals;
    std::vector<Globals> m_globalStack;
    std::vector<Collection> m_collections;
    std::vector<HidUsage> m_usages;
    std::optional<HidUsage> m_usageMinimum;
};

}  // namespace

// Whole bytes, rounded up: 12 bits give 2. A report never laid out gives 0, and a numbered
// report's ID byte is not counted.
size_t HidDescriptor::ReportLength(HidReportKind kind, uint8_t reportId) const {
    for (const HidReportSize& report : reports) {
        if (report.kind == kind && report.reportId == reportId)
            return (report.bits + 7) / 8;
    }
    return 0;
}

// Each kind and ID has one entry, so no ID repeats; reports seen only with zero-bit items are left
// out.
std::vector<uint8_t> HidDescriptor::ReportIds(HidReportKind kind) const {
    std::vector<uint8_t> ids;
    for (const HidReportSize& report : reports) {
        if (report.kind == kind && report.bits > 0)
            ids.push_back(report.reportId);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

bool HidDescriptor::IsPowerDevice() const {
    return std::any_of(applications.begin(), applications.end(), [](HidUsage usage) {
        return usage == MakeUsage(kPowerDevicePage, 0x04) ||
               usage == MakeUsage(kPowerDevicePage, 0x05);
    });
}

// A fresh Parser is made for each call, so nothing carries over from one descriptor to the next.
HidDescriptorParse ParseHidDescriptor(std::span<const uint8_t> descriptor) {
    return Parser(descriptor).Run();
}

}  // namespace qv
