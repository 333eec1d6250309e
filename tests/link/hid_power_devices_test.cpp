// Real UPSes: their report descriptors and report bytes, as their owners published them, and
// what the system reads from them.
#include "link/power_device_fixes.h"
#include "link/power_device_state.h"
#include "support/hid_captures.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace qv {
namespace {

using test::DescriptorCapture;
using test::Hex;
constexpr auto kFeature = HidReportKind::Feature;
constexpr auto kInput = HidReportKind::Input;

struct Device {
    const char* capture;
    uint16_t vendorId;
    uint16_t productId;
    // The device's status input report on mains.
    const char* onMains;
};
constexpr Device kApc{"apc-back-ups-es-850g2", 0x051D, 0x0002, "16 0c 00 00 00"};
constexpr Device kCyberPower{"cyberpower-cp1500pfclcd", 0x0764, 0x0501, "0b 01"};
constexpr Device kEaton{"eaton-3s-700", 0x0463, 0xFFFF, "01 01 00 00"};
constexpr Device kTrippLite{"tripp-lite-09ae-3016", 0x09AE, 0x3016, "32 00 00 01"};
constexpr Device kLiebert{"liebert-psi5", 0x10AF, 0x0002, "32 00 00 01"};

std::unique_ptr<PowerDeviceState> StateOf(const Device& device) {
    auto parse = ParseHidDescriptor(DescriptorCapture(device.capture));
    EXPECT_TRUE(parse.descriptor) << device.capture << ": " << parse.error;
    HidDescriptor descriptor = parse.descriptor.value_or(HidDescriptor{});
    ApplyVendorFixes(device.vendorId, device.productId, descriptor);
    return std::make_unique<PowerDeviceState>(std::move(descriptor));
}

struct Report {
    HidReportKind kind;
    const char* bytes;
};

void Feed(PowerDeviceState& state, const std::vector<Report>& reports) {
    for (const Report& report : reports)
        state.TakeReport(report.kind, Hex(report.bytes));
}

// Feature reports as the NUT driver read them from each device, and the values it decoded:
// the status reply, charge and runtime must say the same.
TEST(HidPowerDevices, PublishedReportsGiveTheStatusReplyChargeAndRuntime) {
    struct Case {
        const char* name;
        Device device;
        std::vector<Report> reports;
        const char* reply;
        std::optional<int> charge;
        std::optional<int> runtime;
    } cases[] = {
        {"APC Back-UPS ES 850G2 on mains, beeper on, 34 % load",
         kApc,
         {{kFeature, "16 0c 00 00 00"},
          {kFeature, "0c 64 64 03"},
          {kFeature, "26 3f 05"},
          {kFeature, "31 e4 00"},
          {kFeature, "50 22"},
          {kFeature, "18 02"},
          {kFeature, "21 06"},
          {kFeature, "15 ff ff"}},
         "(228.0 228.0 --.- 034 --.- 13.4 --.- 00000001",
         100,
         868},
        {"CyberPower CP1500PFCLCD on mains, 24 V battery, shutdown delay -60 s (none)",
         kCyberPower,
         {{kFeature, "0b 11"},
          {kFeature, "08 64 dc 23 2c 01"},
          {kFeature, "0a f0"},
          {kFeature, "0f 79 00"},
          {kFeature, "12 79 00"},
          {kFeature, "13 03"},
          {kFeature, "0c 02"},
          {kFeature, "14 06"},
          {kFeature, "15 ff ff"},
          {kFeature, "17 00"}},
         "(121.0 121.0 121.0 003 --.- 24.0 --.- 00000001",
         100,
         9180},
        {"Eaton 3S 700 on mains, beeper disabled",
         kEaton,
         {{kFeature, "01 25 00 00"},
          {kFeature, "06 5c b1 0a 00 00"},
          {kFeature, "0e e6 00"},
          {kFeature, "07 02 02 01 00 09 07 02"},
          {kFeature, "1f 01"}},
         "(--.- --.- 230.0 007 --.- --.- --.- 00000000",
         92,
         2737},
        {"Santak TG-BOX 850 (the Eaton 3S descriptor) as its README reads it",
         kEaton,
         {{kFeature, "01 25 00 00"},
          {kFeature, "06 64 e0 04 00 00"},
          {kFeature, "07 02 02 01 00 03 18 02"},
          {kFeature, "0e e6 00"},
          {kFeature, "1f 02"}},
         "(--.- --.- 230.0 024 --.- --.- --.- 00000001",
         100,
         1248},
        // 0x04be = 1214 tenths of a volt; without the fix 0.001214 V (the NUT log showed 0).
        {"Tripp Lite 09ae:3016 input voltage in tenths",
         kTrippLite,
         {{kFeature, "31 be 04"}, {kFeature, "22 20 00"}},
         "(121.4 121.4 --.- 000 --.- --.- --.- 00000000",
         std::nullopt,
         std::nullopt},
        // The line voltage 1212 is the 0.001212 of NUT issue 2370, which is 121.2 V.
        {"Liebert PSI5 on mains, 11 % load, line voltage in tenths",
         kLiebert,
         {{kFeature, "32 00 00 19"},
          {kFeature, "34 64"},
          {kFeature, "35 38 13"},
          {kFeature, "1e 0b"},
          {kFeature, "11 02"},
          {kFeature, "10 06"},
          {kFeature, "18 bc 04"}},
         "(121.2 121.2 --.- 011 --.- --.- --.- 00000001",
         100,
         4920},
    };
    for (const Case& c : cases) {
        auto state = StateOf(c.device);
        Feed(*state, c.reports);
        EXPECT_EQ(state->StatusReply(), c.reply) << c.name;
        EXPECT_EQ(state->ChargePercent(), c.charge) << c.name;
        EXPECT_EQ(state->RuntimeSeconds(), c.runtime) << c.name;
    }
}

// What each device's reports say in a power event, one report after the state above.
TEST(HidPowerDevices, StatusReportsSetTheFlagsOfTheTextProtocol) {
    struct Case {
        const char* name;
        Device device;
        Report report;
        const char* bits;
    } cases[] = {
        {"APC on battery", kApc, {kInput, "16 0a 00 00 00"}, "10000000"},
        {"APC below its capacity limit", kApc, {kInput, "16 1a 00 00 00"}, "11000000"},
        {"APC shutdown imminent", kApc, {kInput, "16 2c 00 00 00"}, "01000000"},
        {"APC battery to replace", kApc, {kInput, "16 0c 01 00 00"}, "00010000"},
        {"APC overload", kApc, {kInput, "16 0c 02 00 00"}, "00010000"},
        {"APC test under way", kApc, {kInput, "21 05"}, "00000100"},
        {"CyberPower on battery", kCyberPower, {kInput, "0b 04"}, "10000000"},
        {"CyberPower battery low", kCyberPower, {kInput, "0b 0c"}, "11000000"},
        {"CyberPower beeper on", kCyberPower, {kInput, "0c 02"}, "00000001"},
        {"CyberPower boost", kCyberPower, {kFeature, "17 01"}, "00100000"},
        {"CyberPower shutdown in 2 minutes", kCyberPower, {kFeature, "15 02 00"}, "00000010"},
        {"CyberPower shutdown cancelled", kCyberPower, {kFeature, "15 ff ff"}, "00000000"},
        {"Eaton on battery", kEaton, {kInput, "01 10 00 00"}, "10000000"},
        {"Eaton shutdown imminent", kEaton, {kInput, "01 11 00 01"}, "01000000"},
        {"Eaton internal failure", kEaton, {kInput, "01 41 00 00"}, "00010000"},
        {"Eaton overload", kEaton, {kInput, "01 01 01 00"}, "00010000"},
        {"Eaton shutdown pending", kEaton, {kFeature, "09 14 00 00 00"}, "00000010"},
        {"Eaton no shutdown pending", kEaton, {kFeature, "09 ff ff ff ff"}, "00000000"},
        {"Tripp Lite buck", kTrippLite, {kFeature, "22 02 00"}, "00100000"},
        {"Tripp Lite internal failure", kTrippLite, {kInput, "32 80 00 01"}, "00010000"},
        {"Liebert on battery", kLiebert, {kInput, "32 00 00 28"}, "10000000"},
        {"Liebert no shutdown pending", kLiebert, {kFeature, "15 ff ff"}, "00000000"},
    };
    for (const Case& c : cases) {
        auto state = StateOf(c.device);
        state->TakeReport(kInput, Hex(c.device.onMains));
        EXPECT_EQ(state->StatusBits(), "00000000") << c.name;
        EXPECT_TRUE(state->TakeReport(c.report.kind, Hex(c.report.bytes))) << c.name;
        EXPECT_EQ(state->StatusBits(), c.bits) << c.name;
    }
}

TEST(HidPowerDevices, TheVendorFixesHoldForTheirVendorOnly) {
    struct Case {
        Device device;
        const char* report;
        const char* input;
    } cases[] = {
        {kLiebert, "18 bc 04", "121.2"},
        {{kLiebert.capture, 0x1234, 0x0002, ""}, "18 bc 04", "0.0"},
        {kTrippLite, "31 be 04", "121.4"},
        {{kTrippLite.capture, 0x0001, 0x3016, ""}, "31 be 04", "0.0"},
    };
    for (const Case& c : cases) {
        auto state = StateOf(c.device);
        state->TakeReport(kFeature, Hex(c.report));
        EXPECT_EQ(state->StatusReply().substr(1, std::string(c.input).size() + 1),
                  std::string(c.input) + " ")
            << c.device.vendorId;
    }
    auto parse = ParseHidDescriptor(DescriptorCapture(kLiebert.capture));
    ASSERT_TRUE(parse.descriptor);
    auto applied = ApplyVendorFixes(kLiebert.vendorId, kLiebert.productId, *parse.descriptor);
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_NE(applied[0].find("Liebert: voltages and frequencies read as tenths"),
              std::string::npos);
    EXPECT_TRUE(ApplyVendorFixes(0x051D, 0x0002, *parse.descriptor).empty());
}

}  // namespace
}  // namespace qv
