/*
 * Tests how StatusDisplay turns a UPS status reply into bars, lamps, a tray image, an animation
 * and raised events. A reply has eight space-separated fields, the last an eight-character flag
 * string. The display drives a real ShutdownSequence whose sinks are recording fakes. Each test
 * feeds replies through ShowStatusReply, then reads View(), LampLit, the recorded events and the
 * sequence's countdown. The fixture declares the sinks before the sequence and the sequence before
 * the display, because members are built in that order and each takes the earlier ones. TakeEvents
 * empties the record between steps, so each check sees only what the last reply raised.
 */
#include "manager/status_display.h"

#include "support/recording_sinks.h"
#include "support/shutdown_fakes.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qv {
namespace {

// A status reply with these readings; the other fields are a UPS's usual ones.
std::string Reply(const std::string& input, const std::string& output, const std::string& load,
                  const std::string& battery, const std::string& flags) {
    // The order is input, a fixed 190.0, output, load, a fixed 50.0, battery, a fixed 25.0, flags.
    // For example, Reply("230.0", "229.0", "014", "13.2", kQuiet) gives "230.0 190.0 229.0 014
    // 50.0 13.2 25.0 00001000".
    return input + " 190.0 " + output + " " + load + " 50.0 " + battery + " 25.0 " + flags;
}

// Mains present, a line-interactive UPS would have position 4 at "0": this one is not.
constexpr const char* kQuiet = "00001000";

class StatusDisplayTest : public ::testing::Test {
  protected:
    StatusDisplayTest() {
        // The first value, 3, matches the three-minute countdown that
        // APowerFailureCountsDownUntilTheMainsReturn expects: 3 * kTicksPerMinute.
        shutdown.SetSettings({/*server*/ 3, /*clients*/ 2, /*ups*/ 5, /*mode*/ 0});
        // Counts change notifications, so TheSameReplyTwiceChangesNothing can prove that a
        // repeated reply notifies nothing.
        display.SetChanged([this] { ++changes; });
    }
    // Only the flags and the battery voltage vary. Input, output and load stay at 230.0, 229.0 and
    // 014.
    void Show(const std::string& flags, const std::string& battery = "13.2") {
        display.ShowStatusReply(Reply("230.0", "229.0", "014", battery, flags));
    }
    // std::exchange hands back what was recorded and leaves the record empty for the next step.
    std::vector<int> TakeEvents() { return std::exchange(events.raised, {}); }
    std::vector<bool> Lamps() const {
        std::vector<bool> lit;
        for (int i = 0; i < StatusDisplay::kLampCount; ++i)
            lit.push_back(display.LampLit(i));
        return lit;
    }

    test::RecordingEvents events;
    test::RecordingUps ups;
    test::FakeSchedule schedule;
    test::FakePower power;
    // Built with false. The debug test turns debugging on later through log.debug.
    test::RecordingLog log{false};
    ShutdownSequence shutdown{{events, ups, schedule, power, log},
                              {ShutdownMark::EveryCountdown, false}};
    StatusDisplay display{shutdown, log};
    int changes = 0;
};

// Each flag position must light its own lamp and no other, with its own events, and must raise the
// putting-out events on the next quiet reply.
TEST_F(StatusDisplayTest, EachLampLightsAndGoesOutWithItsEventsInOrder) {
    struct Case {
        int position;
        char lit;
        std::vector<int> lighting;
        std::vector<int> puttingOut;
    };
    // The lit character is '1' except at position 4, which kQuiet holds at '1', so '0' lights it.
    // Position 1 raises 3 as well as 16 only because no countdown runs here.
    const Case cases[] = {
        {0, '1', {10}, {11, 4}},  // the power-failure countdown stops
        {1, '1', {16, 3}, {17}},  // a forced one-minute countdown, which the mains leave running
        {2, '1', {12}, {13}},    {3, '1', {18}, {19}}, {4, '0', {14}, {15}},
        {5, '1', {6}, {7}},      {6, '1', {5}, {4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("position " + std::to_string(c.position));
        Show(kQuiet);
        // Cancels any countdown and clears any mark the previous case left. Without this, a lamp's
        // events would depend on the case before it.
        shutdown.UserCancel();  // no countdown and no mark left from the case before
        TakeEvents();
        std::string flags = kQuiet;
        // For position 4 this turns "00001000" into "00000000".
        flags[static_cast<size_t>(c.position)] = c.lit;
        Show(flags);
        EXPECT_EQ(TakeEvents(), c.lighting);
        // Seven lamps for eight flags: the eighth flag position has no lamp.
        std::vector<bool> expected(7, false);
        expected[static_cast<size_t>(c.position)] = true;
        EXPECT_EQ(Lamps(), expected);
        Show(kQuiet);
        EXPECT_EQ(TakeEvents(), c.puttingOut);
        EXPECT_EQ(Lamps(), std::vector<bool>(7, false));
    }
}

// The countdown is three minutes of ticks. The one Tick() shows that the later low-battery reply
// leaves the running countdown alone instead of restarting it.
TEST_F(StatusDisplayTest, APowerFailureCountsDownUntilTheMainsReturn) {
    Show(kQuiet);
    EXPECT_EQ(display.View().animation, Animation::Normal);
    Show("10001000");
    EXPECT_EQ(TakeEvents(), std::vector<int>{10});
    EXPECT_EQ(shutdown.CountdownTicks(), 3 * ShutdownSequence::kTicksPerMinute);
    EXPECT_EQ(display.View().animation, Animation::Alarm);
    // A low battery meanwhile starts no second countdown: a shutdown is under way.
    shutdown.Tick();
    Show("11001000");
    EXPECT_EQ(TakeEvents(), std::vector<int>{16});
    EXPECT_EQ(shutdown.CountdownTicks(), 3 * ShutdownSequence::kTicksPerMinute - 1);
    Show("00001000");
    // The mains returning puts out both lamps: 11 and 4 from position 0, then 17 from position 1.
    EXPECT_EQ(TakeEvents(), (std::vector<int>{11, 4, 17}));
    EXPECT_EQ(shutdown.CountdownTicks(), 0);
    EXPECT_FALSE(display.LampLit(0));
    EXPECT_EQ(display.View().animation, Animation::Normal);
}

// Once the user has cancelled, the power-failure lamp goes out silently, unlike the {11, 4} it
// raises in the lamp table.
TEST_F(StatusDisplayTest, MainsReturningAfterACancelRaiseNothing) {
    Show("10001000");
    shutdown.UserCancel();
    TakeEvents();
    Show(kQuiet);
    EXPECT_FALSE(display.LampLit(0));
    EXPECT_TRUE(TakeEvents().empty());
}

TEST_F(StatusDisplayTest, ATestDisablesShutdownUpsUntilItEnds) {
    Show(kQuiet);
    EXPECT_TRUE(display.View().shutdownUpsEnabled);
    // Flag position 5 is set here. Input and output are both 229.0, so the input bar keeps the
    // 230.0 from the reply before.
    display.ShowStatusReply(Reply("229.0", "229.0", "014", "13.2", "00001100"));
    EXPECT_FALSE(display.View().shutdownUpsEnabled);
    EXPECT_EQ(display.View().animation, Animation::Alarm);
    // During the test an input equal to the output is not shown as the input.
    EXPECT_EQ(display.View().input.position, 230.0);
    Show(kQuiet);
    EXPECT_TRUE(display.View().shutdownUpsEnabled);
}

// Readings are clipped to each bar's range: input 300 becomes 280, load 120 becomes 100, battery
// 9.5 becomes 10 and 13.2 becomes 12.5. A comma is accepted as the decimal mark. A load of zero
// hides the load bar.
TEST_F(StatusDisplayTest, BarsTakeTheReadingsInsideTheirRanges) {
    struct Case {
        const char* reply;
        double input, output, load, battery;
        bool loadShown;
        int trayImage;
    };
    const Case cases[] = {
        {"230.0 190.0 229.0 014 50.0 13.2 25.0 00001000", 230, 229, 14, 12.5, true, 5},
        {"300.0 190.0 0 120 50.0 9.5 25.0 00001000", 280, 0, 100, 10, true, 2},
        {"215,5 190.0 216,5 000 50.0 10.0 25.0 00001000", 215.5, 216.5, 0, 10, false, 2},
        {"220.0 190.0 221.0 020 50.0 11.0 25.0 00001000", 220, 221, 20, 11, true, 3},
        {"220.0 190.0 221.0 020 50.0 12,0 25.0 00001000", 220, 221, 20, 12, true, 4},
        {"220.0 190.0 221.0 020 50.0 12.5 25.0 00001000", 220, 221, 20, 12.5, true, 5},
        // Fields that are no numbers leave their bars where they were.
        {"n/a 190.0 -1 x 50.0 low 25.0 00001000", 220, 221, 20, 12.5, true, 5},
        // An empty field reads as 0.
        {"220.0 190.0  020 50.0 12.5 25.0 00001000", 220, 0, 20, 12.5, true, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        display.ShowStatusReply(c.reply);
        const StatusView& view = display.View();
        EXPECT_EQ(view.input.position, c.input);
        EXPECT_EQ(view.output.position, c.output);
        EXPECT_EQ(view.load.position, c.load);
        EXPECT_EQ(view.load.visible, c.loadShown);
        EXPECT_EQ(view.battery.position, c.battery);
        EXPECT_EQ(view.trayImage, c.trayImage);
        EXPECT_TRUE(log.errors.empty());
    }
}

TEST_F(StatusDisplayTest, ATwentyFourVoltBatterySwitchesTheRangeAndBack) {
    Show(kQuiet, "26.4");
    const BarState& battery = display.View().battery;
    EXPECT_EQ(battery.minimum, 20);
    EXPECT_EQ(battery.maximum, 25);
    EXPECT_EQ(display.View().trayImage, 5);  // two volts an image
    Show("00001001", "22.0");
    EXPECT_EQ(battery.position, 22.0);
    EXPECT_EQ(display.View().trayImage, 3);
    Show(kQuiet, "13.1");
    EXPECT_EQ(battery.minimum, 10);
    EXPECT_EQ(battery.maximum, 12.5);
    EXPECT_EQ(display.View().trayImage, 5);
}

TEST_F(StatusDisplayTest, TrayImagesFollowTheBatteryVoltage) {
    struct Case {
        double volts, minimum, maximum;
        int image;
    };
    // Worked values: at or below the minimum gives 2; 11 on 10–12.5 gives 3, 12 gives 4 and 12.5
    // gives 5; on 20–25, 21.5 gives 3 and 25 gives 4.
    const Case cases[] = {{9.9, 10, 12.5, 2}, {10, 10, 12.5, 2},   {11, 10, 12.5, 3},
                          {12, 10, 12.5, 4},  {12.5, 10, 12.5, 5}, {19.9, 20, 25, 2},
                          {21.5, 20, 25, 3},  {25, 20, 25, 4}};
    for (const Case& c : cases)
        EXPECT_EQ(TrayImageFor(c.volts, c.minimum, c.maximum), c.image) << c.volts;
}

// The cancel leaves no countdown. The identical reply that follows is skipped entirely: no events,
// no new countdown and no change notification.
TEST_F(StatusDisplayTest, TheSameReplyTwiceChangesNothing) {
    Show("10001000");
    auto before = display.View();
    TakeEvents();
    int changesBefore = changes;
    shutdown.UserCancel();
    TakeEvents();
    Show("10001000");
    EXPECT_TRUE(TakeEvents().empty());
    EXPECT_EQ(shutdown.CountdownTicks(), 0);
    EXPECT_EQ(changes, changesBefore);
    EXPECT_EQ(display.View().battery.position, before.battery.position);
}

// A reply with fewer than eight fields, or with a flag string that is not exactly eight
// characters, is dropped before anything is stored. That is why LastReply stays empty.
TEST_F(StatusDisplayTest, ShortRepliesAndBadFlagsAreIgnored) {
    const char* replies[] = {
        "230.0 190.0 229.0 014 50.0 13.2 10001000",        // seven fields
        "230.0 190.0 229.0 014 50.0 13.2 25.0 1000100",    // seven flags
        "230.0 190.0 229.0 014 50.0 13.2 25.0 100010001",  // nine flags
        "   ",
    };
    for (const char* reply : replies) {
        SCOPED_TRACE(reply);
        display.ShowStatusReply(reply);
        EXPECT_FALSE(display.ReplySeen());
        EXPECT_EQ(display.LastReply(), "");
        EXPECT_EQ(display.View().input.position, 0);
        EXPECT_TRUE(events.raised.empty());
        EXPECT_EQ(changes, 0);
    }
}

// The unreadable input field stops processing before any event is raised. The reply is still
// stored as the last one, so the identical second reply is skipped and logs nothing more.
TEST_F(StatusDisplayTest, AFieldThatCannotBeReadIsLoggedAndTheReplyKept) {
    const std::string bad = Reply("1.2.3", "229.0", "014", "13.2", "10001000");
    display.ShowStatusReply(bad);
    EXPECT_EQ(log.errors,
              std::vector<std::string>{"(1662): '1.2.3' is not a valid floating point value"});
    EXPECT_EQ(display.LastReply(), bad);
    EXPECT_TRUE(display.ReplySeen());
    EXPECT_TRUE(events.raised.empty());  // the steps after the failing one did not run
    display.ShowStatusReply(bad);
    EXPECT_EQ(log.errors.size(), 1u);
}

// The reset zeroes the bars, puts the battery bar at its minimum, sets the Start animation and
// puts out every lamp without raising events.
TEST_F(StatusDisplayTest, ResetBlanksTheDisplayUntilAnotherReplyComes) {
    Show("00100000");
    TakeEvents();
    display.ResetDisplay();
    const StatusView& view = display.View();
    EXPECT_EQ(view.input.position, 0);
    EXPECT_EQ(view.output.position, 0);
    EXPECT_EQ(view.load.position, 0);
    EXPECT_EQ(view.battery.position, 10);  // the bottom of its range
    EXPECT_EQ(view.animation, Animation::Start);
    EXPECT_EQ(Lamps(), std::vector<bool>(7, false));
    EXPECT_TRUE(TakeEvents().empty());
    // Even after the reset, a reply equal to the last one is treated as a repeat. Changing only
    // the eighth flag makes the next reply new, so lamps 2 and 4 raise 12 and 14.
    Show("00100000");  // the reply shown before the reset
    EXPECT_EQ(view.animation, Animation::Start);
    Show("00100001");
    EXPECT_EQ(TakeEvents(), (std::vector<int>{12, 14}));
    EXPECT_EQ(view.input.position, 230);
}

// debugText gets the whole raw reply only while log.debug is set.
TEST_F(StatusDisplayTest, WithDebuggingTheReplyGoesToTheEditField) {
    Show(kQuiet);
    EXPECT_EQ(display.View().debugText, "");
    log.debug = true;
    Show(kQuiet);
    EXPECT_EQ(display.View().debugText, Reply("230.0", "229.0", "014", "13.2", kQuiet));
}

}  // namespace
}  // namespace qv
