/*
 * Walks a HID report descriptor item by item, keeping the current Report Size, Report Count and
 * Report ID as global state that Push saves and Pop restores. Each Input, Output or Feature item
 * adds size times count to that kind's bit total for the current identifier. Each kind's length is
 * its largest total rounded up to bytes, plus one identifier byte.
 */
#include "platform/linux/hid_report_descriptor.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace qv {

namespace {

// Item prefixes with their size bits cleared (HID 1.11, 6.2.2.4 to 6.2.2.7).
constexpr uint8_t kInput = 0x80;
constexpr uint8_t kOutput = 0x90;
constexpr uint8_t kFeature = 0xB0;
constexpr uint8_t kReportSize = 0x74;
constexpr uint8_t kReportId = 0x84;
constexpr uint8_t kReportCount = 0x94;
constexpr uint8_t kPush = 0xA4;
constexpr uint8_t kPop = 0xB4;
constexpr uint8_t kLongItem = 0xFE;

// No report is longer than this; larger sums are garbage and stop growing here.
constexpr uint64_t kMaxReportBits = 8 * 65536;
constexpr size_t kMaxPushDepth = 32;

struct Globals {
    uint64_t reportSize = 0;
    uint64_t reportCount = 0;
    uint32_t reportId = 0;
};

size_t LengthOf(const std::map<uint32_t, uint64_t>& bitsById) {
    uint64_t longest = 0;
    for (const auto& [id, bits] : bitsById)
        longest = std::max(longest, bits);
    // For example, a largest total of 20 bits gives (20 + 7) / 8 = 3 bytes, plus 1, so 4. A kind
    // with no bits gives 0.
    return longest == 0 ? 0 : static_cast<size_t>((longest + 7) / 8 + 1);
}

}  // namespace

HidReportLengths ParseReportDescriptor(std::span<const uint8_t> descriptor) {
    HidReportLengths lengths;
    Globals globals;
    std::vector<Globals> stack;
    std::map<uint32_t, uint64_t> input, output, feature;
    size_t at = 0;
    while (at < descriptor.size()) {
        uint8_t prefix = descriptor[at];
        if (prefix == kLongItem) {
            // Long items carry no report fields: skip the size byte, the tag and the data.
            if (at + 1 >= descriptor.size())
                break;
            // A long item is the prefix, a data-size byte, a tag byte and that many data bytes; a
            // jump past the end ends the loop.
            at += 3 + descriptor[at + 1];
            continue;
        }
        // The low two bits code 0, 1, 2 or 4 data bytes, with 3 meaning 4.
        size_t size = prefix & 0x03;
        if (size == 3)
            size = 4;
        // The item's data must fit in the bytes after the prefix; a cut item stops the walk.
        if (descriptor.size() - at - 1 < size)
            break;
        uint32_t value = 0;
        for (size_t i = 0; i < size; ++i)
            value |= uint32_t{descriptor[at + 1 + i]} << (8 * i);
        at += 1 + size;

        auto add = [&](std::map<uint32_t, uint64_t>& kind) {
            // operator[] starts a new identifier at 0 bits.
            uint64_t& bits = kind[globals.reportId];
            // Both the product and the sum are capped, so neither a large product nor repeated
            // items can overflow.
            bits =
                std::min(kMaxReportBits,
                         bits + std::min(kMaxReportBits, globals.reportSize * globals.reportCount));
        };
        // Masking off the size bits leaves the type and tag to compare with the constants.
        switch (prefix & 0xFC) {
            case kInput:
                add(input);
                break;
            case kOutput:
                add(output);
                break;
            case kFeature:
                add(feature);
                break;
            case kReportSize:
                globals.reportSize = value;
                break;
            case kReportCount:
                globals.reportCount = value;
                break;
            case kReportId:
                globals.reportId = value;
                // Any Report ID item marks the device numbered, even one with the value 0.
                lengths.numbered = true;
                break;
            case kPush:
                // Pushes beyond the depth limit are dropped, so a later Pop restores an older
                // state.
                if (stack.size() < kMaxPushDepth)
                    stack.push_back(globals);
                break;
            case kPop:
                // A Pop with nothing pushed is ignored.
                if (!stack.empty()) {
                    globals = stack.back();
                    stack.pop_back();
                }
                break;
            default:
                break;
        }
    }
    lengths.input = LengthOf(input);
    lengths.output = LengthOf(output);
    lengths.feature = LengthOf(feature);
    return lengths;
}

}  // namespace qv
