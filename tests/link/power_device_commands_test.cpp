/*
 * Checks how PlanPowerCommand turns serial text commands into HID feature writes against a
 * PowerDeviceState built from a captured descriptor. It covers the delay arithmetic, the beeper
 * write chosen from the last feature report, the warning when a startup delay is missing, and the
 * error text for malformed commands or features the descriptor lacks.
 */
#include "link/power_device_commands.h"
#include "support/hid_captures.h"

#include <gtest/gtest.h>

#include <memory>

namespace qv {
namespace {

using Kind = PowerWrite::Kind;
using Q = PowerQuantity;

// A failed parse records a failure with the parser's error but still returns a state over an empty
// descriptor, so the caller goes on and reports its own mismatches.
std::unique_ptr<PowerDeviceState> StateOf(const char* capture) {
    auto parse = ParseHidDescriptor(test::DescriptorCapture(capture));
    EXPECT_TRUE(parse.descriptor) << parse.error;
    return std::make_unique<PowerDeviceState>(parse.descriptor.value_or(HidDescriptor{}));
}

TEST(PowerDeviceCommands, TextCommandsBecomeFeatureWrites) {
    auto cyberPower = StateOf("cyberpower-cp1500pfclcd");
    // S delays are in minutes, so S03 gives 180 s and S.5 gives 30 s. R counts its minutes from
    // the shutdown: S10R10080 is 600 s off and 600 + 10080 × 60 = 605400 s on, planned before the
    // shutdown write.
    struct Case {
        const char* command;
        std::vector<PowerWrite> writes;
    } cases[] = {
        {"T\r", {{Q::Test, Kind::Logical, 1}}},
        {"TL\r", {{Q::Test, Kind::Logical, 2}}},
        {"CT\r", {{Q::Test, Kind::Logical, 3}}},
        {"C\r", {{Q::DelayBeforeShutdown, Kind::Logical, -1}}},
        {"C", {{Q::DelayBeforeShutdown, Kind::Logical, -1}}},
        {"S03\r", {{Q::DelayBeforeShutdown, Kind::Seconds, 180}}},
        {"S.5\r", {{Q::DelayBeforeShutdown, Kind::Seconds, 30}}},
        // Both delays run from the same moment: on again ten minutes after the output is off.
        {"S03R0010\r",
         {{Q::DelayBeforeStartup, Kind::Seconds, 780},
          {Q::DelayBeforeShutdown, Kind::Seconds, 180}}},
        {"S10R10080\r",
         {{Q::DelayBeforeStartup, Kind::Seconds, 605400},
          {Q::DelayBeforeShutdown, Kind::Seconds, 600}}},
    };
    // Every command must plan with neither error nor warning; the command text names the failing
    // case.
    for (const Case& c : cases) {
        auto plan = PlanPowerCommand(c.command, *cyberPower);
        EXPECT_EQ(plan.error, "") << c.command;
        EXPECT_EQ(plan.warning, "") << c.command;
        EXPECT_EQ(plan.writes, c.writes) << c.command;
    }
}

TEST(PowerDeviceCommands, TheBeeperCommandSwitchesWhatTheUpsHasNow) {
    auto state = StateOf("cyberpower-cp1500pfclcd");
    struct Case {
        const char* report;
        double next;
    } cases[] = {{"0c 02", kBeeperDisabled}, {"0c 01", kBeeperEnabled}, {"0c 03", kBeeperEnabled}};
    // Each pass feeds one feature report and plans Q against it: after 02 the write is
    // kBeeperDisabled, and after 01 or 03 it is kBeeperEnabled.
    for (const Case& c : cases) {
        state->TakeReport(HidReportKind::Feature, test::Hex(c.report));
        auto plan = PlanPowerCommand("Q\r", *state);
        EXPECT_EQ(plan.writes,
                  (std::vector<PowerWrite>{{Q::AudibleAlarmControl, Kind::Logical, c.next}}))
            << c.report;
    }
}

TEST(PowerDeviceCommands, AUpsWithoutAStartupDelayIsStillSwitchedOffWithAWarning) {
    auto apc = StateOf("apc-back-ups-es-850g2");
    // The startup part of S01R0060 cannot be planned, so only the 60 s shutdown write remains and
    // the loss is a warning, not an error.
    auto plan = PlanPowerCommand("S01R0060\r", *apc);
    EXPECT_EQ(plan.error, "");
    EXPECT_EQ(plan.writes, (std::vector<PowerWrite>{{Q::DelayBeforeShutdown, Kind::Seconds, 60}}));
    EXPECT_EQ(plan.warning,
              "this UPS has no DelayBeforeStartup feature: it will not switch itself on");
}

TEST(PowerDeviceCommands, CommandsThatCannotBeCarriedOutSayWhy) {
    auto cyberPower = StateOf("cyberpower-cp1500pfclcd");
    // A UPS whose descriptor has only a status bit.
    HidDescriptor bare = *ParseHidDescriptor(test::Hex("05 84 09 04 a1 01 85 01 05 85 09 d0 75 01 "
                                                       "95 01 25 01 81 02 75 07 81 03 c0"))
                              .descriptor;
    PowerDeviceState statusOnly(std::move(bare));
    struct Case {
        const PowerDeviceState* state;
        const char* command;
        const char* error;
    } cases[] = {
        {cyberPower.get(), "S\r", "\"S\" has no meaning"},
        {cyberPower.get(), "S3R\r", "\"S3R\" is no shutdown command"},
        {cyberPower.get(), "SxyR0001\r", "\"SxyR0001\" is no shutdown command"},
        {cyberPower.get(), "S1.2.3\r", "\"S1.2.3\" is no shutdown command"},
        {cyberPower.get(), "Q1\r", "\"Q1\" has no meaning for a HID Power Device UPS"},
        {cyberPower.get(), "", "\"\" has no meaning"},
        {&statusOnly, "C\r", "this UPS has no DelayBeforeShutdown feature"},
        {&statusOnly, "T\r", "this UPS has no Test feature"},
        {&statusOnly, "Q\r", "this UPS has no AudibleAlarmControl feature"},
    };
    for (const Case& c : cases) {
        auto plan = PlanPowerCommand(c.command, *c.state);
        // Errors are matched as substrings, so the message may carry more text, but no failing
        // command may leave a write planned.
        EXPECT_TRUE(plan.writes.empty()) << c.command;
        EXPECT_NE(plan.error.find(c.error), std::string::npos) << c.command << ": " << plan.error;
    }
}

}  // namespace
}  // namespace qv
