/*
 * Checks the simulated UPS model at chosen instants of model time. The cases cover the readings at
 * start, their slow drift, a mains failure draining the battery to low and the recharge after it,
 * test and shutdown commands fed through Apply, and flags forced through SetFlags or
 * SetBatteryLow. Each test gets a fresh UpsModel and passes every time explicitly to Read, Flags
 * and the setters, so no result depends on a real clock. The last test formats a model reading and
 * decodes it with the link's status parser, tying the simulator to the client side.
 */
#include "link/ups_protocol.h"
#include "tools/qvupssim/reply_format.h"
#include "tools/qvupssim/ups_model.h"

#include <gtest/gtest.h>

namespace qv::sim {
namespace {

using std::chrono::minutes;
using std::chrono::seconds;
using namespace std::chrono_literals;

// Positions in the eight-character flag string: the tests show position 0 turning '1' with mains
// off, 1 on low battery, 5 during a test and 6 while a shutdown is pending or active.
constexpr size_t kMainsFlag = 0, kLowFlag = 1, kTestFlag = 5, kShutdownFlag = 6;

class UpsModelTest : public ::testing::Test {
  protected:
    // Reads a single flag character at the given model time, for checks on one position.
    char Flag(size_t position, ModelTime now) { return m_model.Flags(now)[position]; }

    // Every test starts from a model built with the same argument, so the exact readings repeat
    // between runs.
    UpsModel m_model{7};
};

TEST_F(UpsModelTest, StartsAsAHealthyLineInteractiveUpsOnMains) {
    // The sample times reach past an hour, so a model left alone must stay healthy throughout.
    for (ModelTime now :
         {0ms, ModelTime(seconds(1)), ModelTime(minutes(3)), ModelTime(minutes(61))}) {
        auto r = m_model.Read(now);
        EXPECT_EQ(r.flags, "00000001");
        // Input gets a wider tolerance than output because the input voltage jitters (see the next
        // test) while the output stays close to 230.
        EXPECT_NEAR(r.inputVoltage, 230.0, 1.5);
        EXPECT_NEAR(r.outputVoltage, 230.0, 0.5);
        EXPECT_NEAR(r.frequency, 50.0, 0.1);
        // With mains on and a full battery the battery voltage is exactly 13.7.
        EXPECT_NEAR(r.batteryVoltage, 13.7, 1e-9);
        EXPECT_GE(r.loadPercent, 3);
        EXPECT_LE(r.loadPercent, 7);
        EXPECT_NEAR(r.temperature, 35.0, 0.5);
    }
}

TEST_F(UpsModelTest, ReadingsMoveALittle) {
    auto first = m_model.Read(0ms);
    bool inputMoved = false;
    // The loop stops at the first change, so one second-to-second movement within ten reads is
    // enough.
    for (int i = 1; i <= 10 && !inputMoved; ++i) {
        inputMoved = m_model.Read(ModelTime(seconds(i))).inputVoltage != first.inputVoltage;
    }
    EXPECT_TRUE(inputMoved);
    // The load changes slowly: by at most one percent over ten seconds.
    for (int s = 0; s < 600; s += 10) {
        auto before = m_model.Read(ModelTime(seconds(s))).loadPercent;
        auto after = m_model.Read(ModelTime(seconds(s + 10))).loadPercent;
        EXPECT_LE(std::abs(after - before), 1) << "at " << s << " s";
    }
    // Readings four minutes apart must differ, so the load does drift even though each ten-second
    // step is at most one percent.
    EXPECT_NE(m_model.Read(minutes(2)).loadPercent, m_model.Read(minutes(6)).loadPercent);
}

TEST_F(UpsModelTest, MainsFailureDrainsTheBatteryToLowInFiveMinutes) {
    // kDrainToLow is the model's own time to low battery; the checks sit 100 ms on either side of
    // it.
    m_model.SetMains(false, 0ms);
    auto start = m_model.Read(0ms);
    EXPECT_EQ(start.flags, "10000001");
    EXPECT_EQ(start.inputVoltage, 0.0);
    EXPECT_EQ(Flag(kLowFlag, kDrainToLow - 100ms), '0');
    auto low = m_model.Read(kDrainToLow + 100ms);
    EXPECT_EQ(low.flags, "11000001");
    // Battery and output voltage both sag as the battery drains.
    EXPECT_LT(low.batteryVoltage, start.batteryVoltage - 1.0);
    EXPECT_LT(low.outputVoltage, start.outputVoltage - 10.0);
    // The output sags by more than 10 V but stays above 150 V.
    EXPECT_GT(low.outputVoltage, 150.0);
}

TEST_F(UpsModelTest, MainsReturnEndsTheFailureAndRechargesTheBattery) {
    m_model.SetMains(false, 0ms);
    // Mains comes back at six minutes, after the battery has already reached low.
    m_model.SetMains(true, minutes(6));
    EXPECT_EQ(Flag(kMainsFlag, minutes(6)), '0');
    EXPECT_EQ(Flag(kLowFlag, minutes(7)), '0');
    // A minute later the battery is still recharging below 13.7; by sixty minutes it is full
    // again.
    EXPECT_LT(m_model.Read(minutes(7)).batteryVoltage, 13.7);
    EXPECT_NEAR(m_model.Read(minutes(60)).batteryVoltage, 13.7, 1e-9);
}

TEST_F(UpsModelTest, NoDrainWhileTheOutputIsOff) {
    // "S00" switches the output off at once, and with no load the mains failure leaves the charge
    // at exactly 1.0 even after thirty minutes.
    m_model.Apply("S00\r", 0ms);
    m_model.SetMains(false, 0ms);
    m_model.Read(minutes(30));
    EXPECT_EQ(m_model.Charge(), 1.0);
    EXPECT_EQ(Flag(kLowFlag, minutes(30)), '0');
}

TEST_F(UpsModelTest, TestFlagLastsTenSecondsAfterT) {
    m_model.Apply("T\r", seconds(5));
    EXPECT_EQ(m_model.Flags(seconds(5)), "00000101");
    // The test period ends exclusively: the flag is still set 100 ms before kTestLength has passed
    // and clear exactly at it.
    EXPECT_EQ(Flag(kTestFlag, seconds(5) + kTestLength - 100ms), '1');
    EXPECT_EQ(Flag(kTestFlag, seconds(5) + kTestLength), '0');
    // A second "T" starts the ten seconds again.
    m_model.Apply("T\r", seconds(20));
    // Counted from 20 s the flag would clear at 30 s; the restart at 25 s keeps it set at 34 s and
    // clears it by 36 s.
    m_model.Apply("T\r", seconds(25));
    EXPECT_EQ(Flag(kTestFlag, seconds(34)), '1');
    EXPECT_EQ(Flag(kTestFlag, seconds(36)), '0');
}

TEST_F(UpsModelTest, ShutdownWithPowerOnSwitchesTheOutputOffThenOnAgain) {
    // "S01R0002" reads as off after one minute and back on two minutes later: off at 1 min, on
    // again at 3 min.
    m_model.Apply("S01R0002\r", 0ms);
    // Before the delay runs out the shutdown flag is already set but the output still runs.
    auto pending = m_model.Read(minutes(1) - 100ms);
    EXPECT_EQ(pending.flags[kShutdownFlag], '1');
    EXPECT_TRUE(m_model.OutputOn());
    EXPECT_GT(pending.outputVoltage, 200.0);

    // Once off, output and load drop to zero while the input still shows mains.
    auto off = m_model.Read(minutes(1) + 100ms);
    EXPECT_FALSE(m_model.OutputOn());
    EXPECT_EQ(off.outputVoltage, 0.0);
    EXPECT_EQ(off.loadPercent, 0);
    EXPECT_EQ(off.flags[kShutdownFlag], '1');
    EXPECT_GT(off.inputVoltage, 200.0);

    m_model.Read(minutes(3) - 100ms);
    EXPECT_FALSE(m_model.OutputOn());
    // At 1 + 2 = 3 minutes the output is back and every flag is as at start, shutdown flag
    // cleared.
    auto on = m_model.Read(minutes(3) + 100ms);
    EXPECT_TRUE(m_model.OutputOn());
    EXPECT_EQ(on.flags, "00000001");
    EXPECT_GT(on.outputVoltage, 200.0);
}

TEST_F(UpsModelTest, ShutdownWithoutDelaySwitchesOffAtOnce) {
    // A zero delay switches the output off in the same instant the command arrives.
    m_model.Apply("S00\r", seconds(10));
    auto r = m_model.Read(seconds(10));
    EXPECT_FALSE(m_model.OutputOn());
    EXPECT_EQ(r.outputVoltage, 0.0);
    EXPECT_EQ(r.flags[kShutdownFlag], '1');
}

TEST_F(UpsModelTest, ShutdownWithoutPowerOnStaysOffUntilCancelled) {
    // Without "R" there is no restore time: off after five minutes and still off at 600 minutes
    // until "C".
    m_model.Apply("S05\r", 0ms);
    EXPECT_TRUE(m_model.OutputOn());
    m_model.Read(minutes(600));
    EXPECT_FALSE(m_model.OutputOn());
    EXPECT_EQ(Flag(kShutdownFlag, minutes(600)), '1');
    m_model.Apply("C\r", minutes(601));
    EXPECT_TRUE(m_model.OutputOn());
    EXPECT_EQ(Flag(kShutdownFlag, minutes(601)), '0');
}

TEST_F(UpsModelTest, CancelStopsAPendingShutdown) {
    m_model.Apply("S01R0002\r", 0ms);
    // Cancelled at 30 s, before the one-minute delay, so neither the switch-off at 1 min nor the
    // restore at 3 min happens.
    m_model.Apply("C\r", seconds(30));
    EXPECT_EQ(Flag(kShutdownFlag, seconds(30)), '0');
    for (auto later : {minutes(1) + 1ms, ModelTime(minutes(4))}) {
        m_model.Read(later);
        EXPECT_TRUE(m_model.OutputOn());
    }
}

TEST_F(UpsModelTest, ANewShutdownReplacesThePendingOne) {
    m_model.Apply("S01R0002\r", 0ms);
    // "S02" at 30 s drops the earlier one-minute shutdown (still on at 2 min) and fires at 30 s +
    // 2 min; without "R" it never comes back on.
    m_model.Apply("S02\r", seconds(30));
    m_model.Read(minutes(2));
    EXPECT_TRUE(m_model.OutputOn());
    m_model.Read(minutes(2) + seconds(31));
    EXPECT_FALSE(m_model.OutputOn());
    m_model.Read(minutes(60));
    EXPECT_FALSE(m_model.OutputOn());
}

TEST_F(UpsModelTest, MalformedAndOtherCommandsChangeNothing) {
    // Each command is malformed (missing or non-digit fields, sign, lowercase, no carriage return,
    // extra letters) or does not touch state; all must leave the flags healthy and the output on
    // an hour later.
    for (const char* command :
         {"S\r", "SR0002\r", "S01R\r", "S0x\r", "S01R00x2\r", "S01", "s01\r", "S-1\r", "S+1\r", "T",
          "TL\r", "CT\r", "Q1\r", "I\r", "\r", "Q\r"}) {
        m_model.Apply(command, 0ms);
        EXPECT_EQ(m_model.Flags(0ms), "00000001") << command;
    }
    m_model.Read(minutes(60));
    EXPECT_TRUE(m_model.OutputOn());
}

TEST_F(UpsModelTest, FlagsAreReportedAsSet) {
    // Any eight characters of '0' and '1' are reported back exactly as set, including a '0' in the
    // last position.
    for (const char* flags :
         {"00000001", "10111111", "01010100", "00001000", "11111111", "00000000"}) {
        ASSERT_TRUE(m_model.SetFlags(flags, seconds(1)));
        EXPECT_EQ(m_model.Flags(seconds(1)), flags);
    }
}

TEST_F(UpsModelTest, FlagsDriveTheSimulatedState) {
    // Bit 0 set means mains off; bit 5 set starts a test.
    ASSERT_TRUE(m_model.SetFlags("10000101", 0ms));
    EXPECT_FALSE(m_model.MainsOn());
    // A test set this way lasts until cleared, and the battery drains on mains failure.
    EXPECT_EQ(m_model.Flags(minutes(6)), "11000101");
    // Setting the healthy flags restores full battery voltage in the same instant.
    ASSERT_TRUE(m_model.SetFlags("00000001", minutes(6)));
    auto r = m_model.Read(minutes(6));
    EXPECT_EQ(r.flags, "00000001");
    EXPECT_NEAR(r.batteryVoltage, 13.7, 1e-9);
}

TEST_F(UpsModelTest, FlagsClearingShutdownActiveCancelsTheShutdown) {
    // "S00R0010" switches off now with a restore after ten minutes; clearing bit 6 switches the
    // output on at once and it stays on past the restore time.
    m_model.Apply("S00R0010\r", 0ms);
    EXPECT_FALSE(m_model.OutputOn());
    ASSERT_TRUE(m_model.SetFlags("00000001", seconds(1)));
    EXPECT_TRUE(m_model.OutputOn());
    m_model.Read(minutes(20));
    EXPECT_TRUE(m_model.OutputOn());
    EXPECT_EQ(Flag(kShutdownFlag, minutes(20)), '0');
}

TEST_F(UpsModelTest, FlagsKeepAPendingShutdownThatStaysActive) {
    // The flags keep bit 6 set, so the one-minute shutdown from "S01" still fires.
    m_model.Apply("S01\r", 0ms);
    ASSERT_TRUE(m_model.SetFlags("00100011", seconds(1)));
    m_model.Read(minutes(2));
    EXPECT_FALSE(m_model.OutputOn());
}

TEST_F(UpsModelTest, BadFlagsAreRefusedAndChangeNothing) {
    // Wrong lengths (4, 0, 9, 7), a non-binary character or a space are all refused, both by
    // SetFlags and by IsFlagsText.
    for (const char* flags : {"0101", "", "0000000x", "000000001", "1000000 ", "2000000"}) {
        EXPECT_FALSE(m_model.SetFlags(flags, 0ms)) << flags;
        EXPECT_FALSE(IsFlagsText(flags)) << flags;
    }
    EXPECT_EQ(m_model.Flags(0ms), "00000001");
    EXPECT_TRUE(m_model.MainsOn());
}

TEST_F(UpsModelTest, BatteryLowHoldsUntilNormal) {
    // Forced low holds for an hour even on mains, with the battery voltage pulled under 13.5.
    m_model.SetBatteryLow(true, 0ms);
    auto low = m_model.Read(minutes(60));
    EXPECT_EQ(low.flags, "01000001");
    EXPECT_LT(low.batteryVoltage, 13.5);
    m_model.SetBatteryLow(false, minutes(60));
    auto normal = m_model.Read(minutes(60));
    EXPECT_EQ(normal.flags, "00000001");
    EXPECT_NEAR(normal.batteryVoltage, 13.7, 1e-9);
}

TEST_F(UpsModelTest, BatteryNormalRefreshesADrainedBattery) {
    // Without mains the battery is low by six minutes; SetBatteryLow(false) refills it, so four
    // minutes later low has not come back.
    m_model.SetMains(false, 0ms);
    EXPECT_EQ(Flag(kLowFlag, minutes(6)), '1');
    m_model.SetBatteryLow(false, minutes(6));
    EXPECT_EQ(m_model.Flags(minutes(6)), "10000001");
    EXPECT_EQ(Flag(kLowFlag, minutes(10)), '0');
}

TEST_F(UpsModelTest, StatusReplyOfTheModelDecodes) {
    // "T" at zero puts the read at one second inside the test period, so bit 5 must appear in the
    // decoded status bits.
    m_model.Apply("T\r", 0ms);
    auto reply = FormatStatus(m_model.Read(1s));
    ASSERT_EQ(reply.front(), '(');
    ASSERT_EQ(reply.back(), '\r');
    auto reading = ParseStatus(StatusTextOf(reply));
    ASSERT_TRUE(reading.has_value()) << reply;
    EXPECT_EQ(reading->StatusBits(), "00000101");
    EXPECT_EQ(reading->BatteryVoltage(), "13.7");
}

}  // namespace
}  // namespace qv::sim
