#include "platform/linux/hid_report_descriptor.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace qv {
namespace {

using Bytes = std::vector<uint8_t>;

// A USB-serial UPS: one unnumbered input and one output report of 8 bytes each.
const Bytes kUps = {
    0x06, 0xA0, 0xFF,  // Usage Page (vendor)
    0x09, 0x01,        // Usage
    0xA1, 0x01,        // Collection (Application)
    0x09, 0x02,        //   Usage
    0x15, 0x00,        //   Logical Minimum 0
    0x26, 0xFF, 0x00,  //   Logical Maximum 255
    0x75, 0x08,        //   Report Size 8
    0x95, 0x08,        //   Report Count 8
    0x81, 0x02,        //   Input
    0x09, 0x03,        //   Usage
    0x95, 0x08,        //   Report Count 8
    0x91, 0x02,        //   Output
    0xC0,              // End Collection
};

// The boot keyboard of HID 1.11 Appendix B.1: 8 input bytes, 5 LED bits padded to one byte.
const Bytes kKeyboard = {
    0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x75, 0x01, 0x95, 0x08, 0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7,
    0x15, 0x00, 0x25, 0x01, 0x81, 0x02, 0x95, 0x01, 0x75, 0x08, 0x81, 0x01, 0x95, 0x05, 0x75, 0x01,
    0x05, 0x08, 0x19, 0x01, 0x29, 0x05, 0x91, 0x02, 0x95, 0x01, 0x75, 0x03, 0x91, 0x01, 0x95, 0x06,
    0x75, 0x08, 0x15, 0x00, 0x25, 0x65, 0x05, 0x07, 0x19, 0x00, 0x29, 0x65, 0x81, 0x00, 0xC0,
};

// Numbered reports: input 1 of 2 bytes, feature 5 of 63 bytes and feature 6 of 7 bytes.
const Bytes kNumberedFeatures = {
    0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01,        //
    0x85, 0x01, 0x75, 0x08, 0x95, 0x02, 0x81, 0x02,  // Report ID 1, 2 x 8 bits, Input
    0x85, 0x05, 0x95, 0x3F, 0xB1, 0x02,              // Report ID 5, 63 x 8 bits, Feature
    0x85, 0x06, 0x95, 0x07, 0xB1, 0x02,              // Report ID 6, 7 x 8 bits, Feature
    0xC0,
};

TEST(HidReportDescriptor, ReadsTheLongestReportOfEachKind) {
    struct Case {
        const char* name;
        Bytes descriptor;
        HidReportLengths lengths;
    } cases[] = {
        {"ups", kUps, {9, 9, 0, false}},
        {"keyboard", kKeyboard, {9, 2, 0, false}},
        {"numbered features", kNumberedFeatures, {3, 0, 64, true}},
        {"empty", {}, {0, 0, 0, false}},
        {"no report items", {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0xC0}, {0, 0, 0, false}},
        {"zero count", {0x75, 0x08, 0x95, 0x00, 0x81, 0x02, 0x91, 0x02}, {0, 0, 0, false}},
        // Bits are rounded up to whole bytes: 12 bits take 2 bytes.
        {"odd bits", {0x75, 0x03, 0x95, 0x04, 0x81, 0x02}, {3, 0, 0, false}},
        // Two-byte and four-byte item data, little-endian: 0x0100 x 1 bit = 32 bytes.
        {"wide data",
         {0x76, 0x00, 0x01, 0x97, 0x01, 0x00, 0x00, 0x00, 0xB1, 0x02},
         {0, 0, 33, false}},
        // Push keeps the globals, Pop brings them back: 8 x 8 bits, then 8 x 8 bits again.
        {"push pop",
         {0x75, 0x08, 0x95, 0x08, 0xA4, 0x95, 0x20, 0x81, 0x02, 0xB4, 0x91, 0x02},
         {33, 9, 0, false}},
        {"pop without push", {0xB4, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02}, {2, 0, 0, false}},
        // A long item is skipped whole, its data bytes are not read as items.
        {"long item",
         {0xFE, 0x02, 0x10, 0x81, 0x02, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02},
         {2, 0, 0, false}},
        // Truncated in the middle of an item: the complete items count.
        {"truncated", {0x75, 0x08, 0x95, 0x04, 0x81, 0x02, 0x95}, {5, 0, 0, false}},
        {"truncated data", {0x75, 0x08, 0x96, 0x04}, {0, 0, 0, false}},
        {"truncated long item", {0x75, 0x08, 0x95, 0x01, 0x81, 0x02, 0xFE}, {2, 0, 0, false}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseReportDescriptor(c.descriptor), c.lengths) << c.name;
    }
}

TEST(HidReportDescriptor, HugeSizesStopAtALimitInsteadOfOverflowing) {
    Bytes huge = {0x77, 0xFF, 0xFF, 0xFF, 0xFF, 0x97, 0xFF, 0xFF,
                  0xFF, 0xFF, 0x81, 0x02, 0x81, 0x02, 0x81, 0x02};
    auto lengths = ParseReportDescriptor(huge);
    EXPECT_EQ(lengths.input, 65537u);
}

TEST(HidReportDescriptor, EveryPrefixAndRandomBytesParseWithinBounds) {
    for (const Bytes* descriptor : {&kUps, &kKeyboard, &kNumberedFeatures}) {
        for (size_t length = 0; length <= descriptor->size(); ++length) {
            auto lengths = ParseReportDescriptor({descriptor->data(), length});
            auto whole = ParseReportDescriptor(*descriptor);
            // A prefix never describes more than the whole descriptor.
            EXPECT_LE(lengths.input, whole.input);
            EXPECT_LE(lengths.output, whole.output);
            EXPECT_LE(lengths.feature, whole.feature);
        }
    }
    std::mt19937 random(20240601);
    for (int round = 0; round < 2000; ++round) {
        Bytes garbage(random() % 200);
        for (auto& byte : garbage)
            byte = static_cast<uint8_t>(random());
        auto lengths = ParseReportDescriptor(garbage);
        EXPECT_LE(lengths.input, 65537u);
        EXPECT_LE(lengths.output, 65537u);
        EXPECT_LE(lengths.feature, 65537u);
    }
}

}  // namespace
}  // namespace qv
