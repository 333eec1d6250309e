#include "link/hid_descriptor.h"
#include "link/hid_field_value.h"
#include "link/hid_usage_names.h"
#include "support/hid_captures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qv {
namespace {

using Bytes = std::vector<uint8_t>;
using test::DescriptorCapture;

const char* const kCaptures[] = {"apc-back-ups-es-850g2", "cyberpower-cp1500pfclcd", "eaton-3s-700",
                                 "tripp-lite-09ae-3016", "liebert-psi5"};

const HidField* FieldAt(const HidDescriptor& descriptor, const std::string& path,
                        HidReportKind kind) {
    for (const HidField& field : descriptor.fields) {
        if (field.kind == kind && UsagePathName(field.path) == path)
            return &field;
    }
    return nullptr;
}

TEST(HidDescriptor, EveryCaptureIsAPowerDeviceWithNumberedReports) {
    for (const char* name : kCaptures) {
        auto parse = ParseHidDescriptor(DescriptorCapture(name));
        ASSERT_TRUE(parse.descriptor) << name << ": " << parse.error;
        EXPECT_TRUE(parse.descriptor->IsPowerDevice()) << name;
        EXPECT_TRUE(parse.descriptor->numbered) << name;
        EXPECT_EQ(parse.descriptor->applications, std::vector<HidUsage>{MakeUsage(0x84, 0x04)})
            << name;
    }
}

// Where the NUT driver found each field in the same descriptor, as its debug logs show
// ("Path: ..., Type: ..., ReportID: ..., Offset: ..., Size: ...").
TEST(HidDescriptor, FieldsSitWhereTheDevicesPutThem) {
    constexpr auto F = HidReportKind::Feature;
    constexpr auto I = HidReportKind::Input;
    struct Case {
        const char* capture;
        const char* path;
        HidReportKind kind;
        uint8_t reportId;
        uint32_t bitOffset;
        uint16_t bitSize;
        int64_t logicalMin, logicalMax;
        const char* unit;
        int8_t exponent;
    } cases[] = {
        {"apc-back-ups-es-850g2", "UPS.PowerSummary.PresentStatus.ACPresent", I, 0x16, 2, 1, 0, 1,
         "", 0},
        {"apc-back-ups-es-850g2", "UPS.PowerSummary.PresentStatus.Overload", F, 0x16, 9, 1, 0, 1,
         "", 0},
        {"apc-back-ups-es-850g2", "UPS.PowerSummary.RunTimeToEmpty", I, 0x0c, 8, 16, 0, 65535, "s",
         0},
        {"apc-back-ups-es-850g2", "UPS.PowerSummary.Voltage", F, 0x09, 0, 16, 0, 65535, "V", 5},
        {"apc-back-ups-es-850g2", "UPS.PowerSummary.DelayBeforeShutdown", F, 0x15, 0, 16, -1, 32767,
         "s", 0},
        {"apc-back-ups-es-850g2", "UPS.Battery.Test", F, 0x21, 0, 8, 0, 6, "", 0},
        {"cyberpower-cp1500pfclcd", "UPS.PowerSummary.RemainingCapacity", I, 0x08, 0, 8, 0, 100, "",
         0},
        {"cyberpower-cp1500pfclcd", "UPS.PowerSummary.RemainingTimeLimit", F, 0x08, 24, 16, 0, 600,
         "s", 0},
        {"cyberpower-cp1500pfclcd", "UPS.PowerSummary.PresentStatus.FullyCharged", I, 0x0b, 4, 1, 0,
         1, "", 0},
        {"cyberpower-cp1500pfclcd", "UPS.Input.Voltage", F, 0x0f, 0, 16, 0, 255, "V", 7},
        // The range of HighVoltageTransfer is still in effect here.
        {"cyberpower-cp1500pfclcd", "UPS.Output.Voltage", F, 0x12, 0, 16, 136, 142, "V", 7},
        {"cyberpower-cp1500pfclcd", "UPS.Output.Overload", F, 0x17, 1, 1, 0, 1, "", 0},
        {"eaton-3s-700", "UPS.PowerSummary.RunTimeToEmpty", I, 0x06, 8, 32, 0, 0x7FFFFFFF, "s", 0},
        {"eaton-3s-700", "UPS.PowerSummary.PercentLoad", F, 0x07, 40, 8, 0, 255, "", 0},
        {"eaton-3s-700", "UPS.PowerSummary.PresentStatus.ShutdownImminent", I, 0x01, 16, 8, 0, 255,
         "", 0},
        {"eaton-3s-700", "UPS.PowerSummary.DelayBeforeStartup", F, 0x0a, 0, 32, -1, 0x7FFFFFFF, "s",
         0},
        {"tripp-lite-09ae-3016", "UPS.PowerSummary.Input.Voltage", F, 0x31, 0, 16, 0, 65535, "V",
         1},
        {"tripp-lite-09ae-3016", "UPS.PowerConverter.PresentStatus.InternalFailure", F, 0x22, 7, 1,
         0, 1, "", 0},
        {"liebert-psi5", "UPS.PowerSummary.PresentStatus.ACPresent", I, 0x32, 16, 1, 0, 1, "", 0},
        {"liebert-psi5", "UPS.OutletSystem.Outlet.DelayBeforeShutdown", F, 0x15, 0, 16, 0, 65535,
         "s", 0},
    };
    for (const Case& c : cases) {
        auto parse = ParseHidDescriptor(DescriptorCapture(c.capture));
        ASSERT_TRUE(parse.descriptor) << parse.error;
        const HidField* field = FieldAt(*parse.descriptor, c.path, c.kind);
        ASSERT_NE(field, nullptr) << c.capture << " " << c.path;
        EXPECT_EQ(field->reportId, c.reportId) << c.path;
        EXPECT_EQ(field->bitOffset, c.bitOffset) << c.path;
        EXPECT_EQ(field->bitSize, c.bitSize) << c.path;
        EXPECT_EQ(field->logicalMin, c.logicalMin) << c.path;
        EXPECT_EQ(field->logicalMax, c.logicalMax) << c.path;
        EXPECT_EQ(UnitSymbol(field->unit), c.unit) << c.path;
        EXPECT_EQ(field->unitExponent, c.exponent) << c.path;
    }
}

TEST(HidDescriptor, ReportLengthsCountEveryItemOfTheReportPaddingIncluded) {
    auto parse = ParseHidDescriptor(DescriptorCapture("apc-back-ups-es-850g2"));
    ASSERT_TRUE(parse.descriptor);
    const HidDescriptor& d = *parse.descriptor;
    // PresentStatus: 11 bits and 21 bits of padding.
    EXPECT_EQ(d.ReportLength(HidReportKind::Input, 0x16), 4u);
    EXPECT_EQ(d.ReportLength(HidReportKind::Feature, 0x0c), 3u);
    EXPECT_EQ(d.ReportLength(HidReportKind::Output, 0x0c), 0u);
    auto inputs = d.ReportIds(HidReportKind::Input);
    EXPECT_EQ(inputs, (std::vector<uint8_t>{0x06, 0x0c, 0x13, 0x14, 0x16, 0x21}));
}

TEST(HidDescriptor, ACutDescriptorIsRefusedWhereverItIsCut) {
    // Every capture opens its application collection in its first six bytes and closes it in
    // its last: cut anywhere between, it is refused.
    for (const char* name : kCaptures) {
        Bytes whole = DescriptorCapture(name);
        for (size_t length = 6; length < whole.size(); ++length) {
            auto parse = ParseHidDescriptor({whole.data(), length});
            EXPECT_FALSE(parse.descriptor) << name << " cut at " << length;
            EXPECT_FALSE(parse.error.empty());
        }
    }
}

TEST(HidDescriptor, MalformedAndAbsurdDescriptorsAreRefusedWithTheReason) {
    Bytes deep;
    for (int i = 0; i < 17; ++i)
        deep.insert(deep.end(), {0x09, 0x01, 0xA1, 0x02});
    Bytes pushes(9, 0xA4);
    Bytes huge(kMaxDescriptorLength + 1, 0x00);
    struct Case {
        const char* name;
        Bytes descriptor;
        const char* error;
    } cases[] = {
        {"empty", {}, "the descriptor is empty"},
        {"short item cut", {0x05, 0x84, 0x26, 0xFF}, "item at byte 2 runs past the end"},
        {"long item cut", {0xFE, 0x05, 0x10, 0x01}, "long item at byte 0 runs past the end"},
        {"end without collection", {0x05, 0x84, 0xC0}, "End Collection at byte 2 without"},
        {"open collection", {0x05, 0x84, 0x09, 0x04, 0xA1, 0x01}, "inside 1 open collection"},
        {"too deep", deep, "Collection at byte 66 nests deeper than 16"},
        {"report size", {0x75, 0xFF, 0x76, 0x01, 0x01}, "Report Size 257 at byte 2"},
        {"report count", {0x96, 0x01, 0x10}, "Report Count 4097 at byte 0"},
        {"report id zero", {0x85, 0x00}, "Report ID 0 at byte 0 is not 1 to 255"},
        {"report id wide", {0x86, 0x00, 0x01}, "Report ID 256 at byte 0"},
        {"pop without push", {0xB4}, "Pop at byte 0 without a Push"},
        {"pushes", pushes, "Push at byte 8 nests deeper than 8"},
        {"report too long",
         {0x09, 0x01, 0x75, 0x20, 0x96, 0x00, 0x04, 0x81, 0x02, 0x81, 0x02},
         "report 0 grows beyond 4096 bytes at byte 9"},
        {"too long", huge, "4097 bytes long"},
    };
    for (const Case& c : cases) {
        auto parse = ParseHidDescriptor(c.descriptor);
        EXPECT_FALSE(parse.descriptor) << c.name;
        EXPECT_NE(parse.error.find(c.error), std::string::npos) << c.name << ": " << parse.error;
    }
}

TEST(HidDescriptor, ItemsAreReadAsDevicesWriteThem) {
    const Bytes descriptor = {
        0x05, 0x84, 0x09, 0x05, 0xA1, 0x01,  // Power Supply application
        0x85, 0x02,                          // Report ID 2
        0x15, 0x00, 0x25, 0xFF,              // logical 0 to 0xFF written as one byte
        0x75, 0x08, 0x95, 0x01,              //
        0x55, 0x0E, 0x09, 0x30, 0xB1, 0x02,  // exponent -2 as a nibble, Voltage
        0x55, 0xFE, 0x09, 0x31, 0xB1, 0x02,  // exponent -2 as a byte, Current
        0x75, 0x03, 0x81, 0x03,              // 3 bits of padding
        0x75, 0x01, 0x95, 0x03,              //
        0x1B, 0x42, 0x00, 0x85, 0x00,        // Usage Minimum 0x85:0x42 (extended usage)
        0x2B, 0x45, 0x00, 0x85, 0x00,        // Usage Maximum 0x85:0x45: four usages,
        0x81, 0x02,                          // three fields
        0xFE, 0x01, 0x00, 0x55,              // a long item, skipped
        0xC0,
    };
    auto parse = ParseHidDescriptor(descriptor);
    ASSERT_TRUE(parse.descriptor) << parse.error;
    const HidDescriptor& d = *parse.descriptor;
    EXPECT_TRUE(d.IsPowerDevice());
    ASSERT_EQ(d.fields.size(), 5u);
    EXPECT_EQ(d.fields[0].logicalMax, 255);
    EXPECT_EQ(d.fields[0].unitExponent, -2);
    EXPECT_EQ(d.fields[1].unitExponent, -2);
    EXPECT_EQ(UsagePathName(d.fields[1].path), "PowerSupply.Current");
    for (size_t i = 0; i < 3; ++i) {
        const HidField& bit = d.fields[2 + i];
        EXPECT_EQ(bit.Usage(), MakeUsage(0x85, static_cast<uint16_t>(0x42 + i)));
        EXPECT_EQ(bit.bitOffset, 3 + i);
        EXPECT_EQ(bit.count, 3);
        EXPECT_EQ(bit.index, i);
    }
    EXPECT_EQ(d.ReportLength(HidReportKind::Input, 2), 1u);
}

TEST(HidDescriptor, OnlyATopLevelUpsOrPowerSupplyMakesAPowerDevice) {
    struct Case {
        Bytes descriptor;
        bool powerDevice;
    } cases[] = {
        {{0x05, 0x84, 0x09, 0x04, 0xA1, 0x01, 0xC0}, true},
        {{0x05, 0x84, 0x09, 0x05, 0xA1, 0x01, 0xC0}, true},
        // A battery system alone, a UPS collection that is not an application, a UPS inside a
        // vendor application, a keyboard.
        {{0x05, 0x84, 0x09, 0x10, 0xA1, 0x01, 0xC0}, false},
        {{0x05, 0x84, 0x09, 0x04, 0xA1, 0x02, 0xC0}, false},
        {{0x06, 0xA0, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x05, 0x84, 0x09, 0x04, 0xA1, 0x01, 0xC0, 0xC0},
         false},
        {{0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0xC0}, false},
    };
    for (const Case& c : cases) {
        auto parse = ParseHidDescriptor(c.descriptor);
        ASSERT_TRUE(parse.descriptor) << parse.error;
        EXPECT_EQ(parse.descriptor->IsPowerDevice(), c.powerDevice);
    }
}

}  // namespace
}  // namespace qv
