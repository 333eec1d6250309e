#include "link/hid_listing.h"

#include "support/hid_captures.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

using test::Hex;

HidDescriptor CyberPower() {
    auto parse = ParseHidDescriptor(test::DescriptorCapture("cyberpower-cp1500pfclcd"));
    EXPECT_TRUE(parse.descriptor) << parse.error;
    return parse.descriptor.value_or(HidDescriptor{});
}

bool Lists(const std::string& listing, const std::string& line) {
    return listing.find("\n" + line + "\n") != std::string::npos ||
           listing.rfind(line + "\n", 0) == 0;
}

TEST(HidListing, EachFieldShowsWhereItIsItsRangeUnitAndValue) {
    HidReports reports = {
        {{HidReportKind::Feature, 0x0f}, Hex("0f 79 00")},
        {{HidReportKind::Feature, 0x15}, Hex("15 02 00")},
        {{HidReportKind::Input, 0x0b}, Hex("0b 11")},
        {{HidReportKind::Feature, 0x0a}, Hex("0a f0")},
        {{HidReportKind::Feature, 0x08}, Hex("08 64")},  // too short for the runtime
    };
    std::string listing = HidFieldListing(CyberPower(), reports);
    const char* lines[] = {
        "feature 0x0f @0:16 UPS.Input.Voltage [0..255] unit V exp 7 = 121 (121 V)",
        "feature 0x15 @0:16 UPS.Output.DelayBeforeShutdown [-1..32767] physical [-60..1966020] "
        "unit s exp 0 = 2 (120 s)",
        "input   0x0b @0:1 (1 of 6) UPS.PowerSummary.PresentStatus.ACPresent [0..1] = 1",
        "input   0x0b @1:1 (2 of 6) UPS.PowerSummary.PresentStatus.Charging [0..1] = 0",
        "feature 0x0a @0:8 UPS.PowerSummary.Voltage [0..255] unit V exp 6 = 240 (24 V)",
        "feature 0x08 @0:8 UPS.PowerSummary.RemainingCapacity [0..100] = 100",
        "feature 0x08 @8:16 UPS.PowerSummary.RunTimeToEmpty [0..65535] unit s exp 0 = (report too "
        "short)",
        // A report not given: no value.
        "feature 0x12 @0:16 UPS.Output.Voltage [136..142] unit V exp 7",
    };
    for (const char* line : lines)
        EXPECT_TRUE(Lists(listing, line)) << line << "\n" << listing;
}

TEST(HidListing, TheSummaryTellsTheStateInWordsAndNumbers) {
    PowerDeviceState state(CyberPower());
    for (const char* report :
         {"0b 04", "08 5a 10 02 2c 01", "0f 00 00", "12 78 00", "13 22", "0a f0", "0c 02"}) {
        state.TakeReport(report[1] == 'b' ? HidReportKind::Input : HidReportKind::Feature,
                         Hex(report));
    }
    EXPECT_EQ(PowerDeviceSummary(state, "#CPS  CP1500PFCLCD  CX123"),
              "Status reply:    (0.0 0.0 120.0 034 --.- 24.0 --.- 10000001\n"
              "Input voltage:   0.0 V\n"
              "Output voltage:  120.0 V\n"
              "Battery voltage: 24.0 V\n"
              "Load:            34 %\n"
              "Frequency:       unknown\n"
              "Temperature:     unknown\n"
              "Battery charge:  90 %\n"
              "Runtime left:    528 s (8 min)\n"
              "Status:          on battery, line-interactive, beeper\n"
              "Description:     CPS, CP1500PFCLCD, CX123\n");
}

}  // namespace
}  // namespace qv
