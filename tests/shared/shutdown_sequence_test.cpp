/*
 * Drives ShutdownSequence through recording fakes for events, UPS, schedule, power and log, and
 * checks what each status reply, tick and user action makes it do. A status reply is an
 * eight-character string whose positions raise numbered events on their rising and falling edges.
 * A mains failure starts a countdown of 240 ticks per configured minute. In power-off mode the
 * countdown ends by sending an "S" command to the UPS and asking the power fake to act. The
 * fixture keeps one sequence over shared recorders, so tests that run several cases clear the
 * recorders between them. Two derived fixtures add a countdown display that marks every countdown,
 * or a gate that holds the end until network clients are gone.
 */
#include "shared/shutdown_sequence.h"

#include "support/recording_sinks.h"
#include "support/shutdown_fakes.h"

#include <gtest/gtest.h>

#include <functional>

namespace qv {
namespace {

using test::FakePower;
using test::FakeSchedule;
using test::RecordingEvents;
using test::RecordingLog;
using test::RecordingUps;

class ShutdownSequenceTest : public ::testing::Test {
  protected:
    void Ticks(int n) {
        for (int i = 0; i < n; ++i)
            sequence.Tick();
    }
    // The argument order differs from SetSettings: clients come first here and server first there.
    // So Timeouts(8, 9, 10) means server 9, clients 8 and UPS 10 minutes, which the 2160 and 1920
    // tick counts below bear out.
    void Timeouts(int clients, int server, int upsMinutes, int mode = 0) {
        sequence.SetSettings({server, clients, upsMinutes, mode});
    }

    RecordingEvents events;
    RecordingUps ups;
    FakeSchedule schedule;
    FakePower power;
    RecordingLog log;
    // Each test builds a new fixture, so the sequence starts with no remembered flags and without
    // any SetSettings call; the zero-timeout test relies on that state starting no countdown.
    ShutdownSequence sequence{{events, ups, schedule, power, log}};
};

// Every position rising and falling, from a quiet reply to one with only that position set.
TEST_F(ShutdownSequenceTest, EachPositionRaisesItsEventsOnItsEdges) {
    // set is a reply with one position changed from the quiet reply "00001000"; rising and falling
    // are the events expected when switching to it and back.
    struct Case {
        const char* set;
        std::vector<int> rising;
        std::vector<int> falling;
    } cases[] = {
        {"10001000", {10}, {}},  // mains returning with no countdown raises nothing
        {"00101000", {12}, {13}}, {"00011000", {18}, {19}},
        {"00000000", {14}, {15}},  // position 4 is set by "0" (line-interactive)
        {"00001100", {6}, {7}},   {"00001010", {5}, {4}},
        {"00001001", {}, {}},  // position 7 is not used
    };
    for (const auto& c : cases) {
        // A fresh sequence per case, so no flag left over from an earlier case can hide an edge.
        // The quiet reply goes first and its events are discarded, so only the edge into c.set is
        // measured.
        ShutdownSequence fresh{{events, ups, schedule, power, log}};
        fresh.StatusChanged("00001000");
        events.raised.clear();
        fresh.StatusChanged(c.set);
        EXPECT_EQ(events.raised, c.rising) << c.set;
        events.raised.clear();
        fresh.StatusChanged("00001000");
        EXPECT_EQ(events.raised, c.falling) << c.set;
        events.raised.clear();
    }
}

// From a fresh sequence every set position counts as rising. "00111111" has positions 2, 3, 5 and
// 6 set (4 holds "1" so it is clear, and 7 is unused), giving 12, 18, 6, 5 in position order.
TEST_F(ShutdownSequenceTest, TheFirstReplyRaisesTheRisingEventOfEverySetPositionInOrder) {
    sequence.StatusChanged("00111111");
    EXPECT_EQ(events.raised, (std::vector<int>{12, 18, 6, 5}));
    events.raised.clear();
    ShutdownSequence fresh{{events, ups, schedule, power, log}};
    // Position 0 gives 10 and the "0" at position 4 gives 14.
    fresh.StatusChanged("10000001");
    EXPECT_EQ(events.raised, (std::vector<int>{10, 14}));
}

TEST_F(ShutdownSequenceTest, TheMainsFailureTimelineOfNineMinutes) {
    Timeouts(8, 9, 10);
    sequence.StatusChanged("10001001");
    EXPECT_EQ(events.raised, std::vector<int>{10});
    // Server 9 and clients 8 minutes at 240 ticks a minute give 2160 and 1920.
    EXPECT_EQ(sequence.CountdownTicks(), 2160);
    EXPECT_EQ(sequence.ClientsTicks(), 1920);
    Ticks(1920);
    EXPECT_FALSE(sequence.ClientsShutdownDue());
    Ticks(1);  // clients are due on tick 1921
    EXPECT_TRUE(sequence.ClientsShutdownDue());
    // 238 more ticks make 2159 in all, one short of the end, so nothing has reached the UPS or
    // power yet.
    Ticks(2160 - 1921 - 1);
    EXPECT_TRUE(ups.sent.empty());
    EXPECT_TRUE(power.requests.empty());
    Ticks(1);  // nine minutes
    // Delay "01" is the UPS's 10 minutes less the server's 9.
    EXPECT_EQ(ups.sent, std::vector<std::string>{"S01\r"});
    EXPECT_EQ(power.requests, std::vector<PowerAction>{PowerAction::PowerOff});
    EXPECT_EQ(schedule.momentCleared, 1);
    EXPECT_EQ(log.infos,
              (std::vector<std::string>{"Start Countdown: 9", "Shutdowning Windows..."}));
    Ticks(10);  // nothing more once fired
    EXPECT_EQ(ups.sent.size(), 1u);
}

TEST_F(ShutdownSequenceTest, MainsReturningStopsTheCountdownAndCancelsTheUps) {
    Timeouts(1, 1, 3);
    sequence.StatusChanged("10001001");
    Ticks(100);
    // Mains returning after 100 of the 240 ticks raises 11 for the edge and 4 for the stopped
    // countdown. It also withdraws the UPS command with "C", and both tick counts drop to zero.
    sequence.StatusChanged("00001001");
    EXPECT_EQ(events.raised, (std::vector<int>{10, 11, 4}));
    EXPECT_EQ(ups.sent, std::vector<std::string>{"C\r"});
    EXPECT_EQ(sequence.CountdownTicks(), 0);
    EXPECT_EQ(sequence.ClientsTicks(), 0);
    // 1000 ticks, far past the original 240, show the stopped countdown cannot fire later.
    Ticks(1000);
    EXPECT_TRUE(power.requests.empty());
}

// The text is UPS minutes less server minutes, capped at 10 and written as two digits, with a
// negative difference kept as a sign and one digit. For example 30 - 5 = 25 gives "10", 19 - 9
// gives "10", and 5 - 7 gives "-2".
TEST_F(ShutdownSequenceTest, UpsDelayTexts) {
    struct Case {
        int server, ups;
        const char* delay;
    } cases[] = {{5, 30, "10"}, {5, 7, "02"},  {5, 5, "00"}, {9, 10, "01"},
                 {9, 19, "10"}, {9, 20, "10"}, {7, 5, "-2"}, {3, 2, "-1"}};
    for (const auto& c : cases) {
        Timeouts(0, c.server, c.ups);
        EXPECT_EQ(sequence.UpsDelayText(), c.delay) << c.server << "/" << c.ups;
    }
}

// Timeouts is never called here, so the failure starts no countdown; the mains returning then
// raises no 11 and sends no "C".
TEST_F(ShutdownSequenceTest, ZeroTimeoutsRaiseTheEventButStartNoCountdown) {
    sequence.StatusChanged("10001001");
    EXPECT_EQ(sequence.CountdownTicks(), 0);
    sequence.StatusChanged("00001001");
    EXPECT_EQ(events.raised, std::vector<int>{10});
    EXPECT_TRUE(ups.sent.empty());
}

TEST_F(ShutdownSequenceTest, BatteryLowDuringACountdownForcesOneMinute) {
    Timeouts(8, 9, 10);
    sequence.StatusChanged("10001001");
    Ticks(500);
    // After 500 of the 2160 ticks the battery goes low. 16 is the position-1 edge and 3 marks the
    // forced shutdown, which replaces both remaining counts with one minute (240 ticks).
    sequence.StatusChanged("11001001");
    EXPECT_EQ(events.raised, (std::vector<int>{10, 16, 3}));
    EXPECT_EQ(sequence.CountdownTicks(), 240);
    EXPECT_EQ(sequence.ClientsTicks(), 240);
    EXPECT_TRUE(sequence.ForcedShutdown());
    Ticks(240);
    EXPECT_EQ(ups.sent, std::vector<std::string>{"S01\r"});
}

TEST_F(ShutdownSequenceTest, ForcedShutdownIsReArmedOnceTheBatteryIsNormalAgain) {
    Timeouts(1, 2, 5);
    sequence.StatusChanged("10001001");
    sequence.StatusChanged("11001001");  // forced
    sequence.StatusChanged("01001001");  // mains back, battery still low: stopped
    EXPECT_FALSE(sequence.ForcedShutdown());
    sequence.StatusChanged("01001101");  // another change while low on mains: no countdown
    EXPECT_EQ(sequence.CountdownTicks(), 0);
    sequence.StatusChanged("00001001");  // battery normal
    EXPECT_FALSE(sequence.ForcedShutdown());
    events.raised.clear();
    ups.sent.clear();
    sequence.StatusChanged("10001001");  // an ordinary failure uses the configured delay
    // With the forced mark gone the delay comes from the settings again: UPS 5 less server 2 gives
    // "03".
    EXPECT_EQ(sequence.UpsDelayText(), "03");
    sequence.StatusChanged("11001001");  // and battery low forces again
    EXPECT_EQ(events.raised, (std::vector<int>{10, 16, 3}));
    EXPECT_EQ(sequence.CountdownTicks(), 240);
}

TEST_F(ShutdownSequenceTest, ABatteryStillLowForcesOneMinuteAgainWhenTheMainsFailAgain) {
    Timeouts(8, 9, 10);
    sequence.StatusChanged("10001001");
    sequence.StatusChanged("11001001");  // forced: one minute
    sequence.StatusChanged("01001001");  // mains back while the battery is still low
    EXPECT_EQ(sequence.CountdownTicks(), 0);
    events.raised.clear();
    ups.sent.clear();
    // The battery flag never fell, so only 10 and the forced 3 are raised, with no second 16.
    sequence.StatusChanged("11001001");  // and gone again
    EXPECT_EQ(events.raised, (std::vector<int>{10, 3}));
    EXPECT_EQ(sequence.CountdownTicks(), 240);
    Ticks(240);
    EXPECT_EQ(ups.sent, std::vector<std::string>{"S01\r"});
}

// With the clients' share at 0 minutes, the clients are due throughout the 240-tick countdown.
// Each case then checks that an end which leaves the host running clears that: a suspend, a
// hibernation, or a power request the fake refuses.
TEST_F(ShutdownSequenceTest, ClientsAreNoLongerDueOnceTheServerStaysUp) {
    struct Case {
        const char* name;
        int mode;
        bool powerOk;
    } cases[] = {{"after a suspend", 1, true},
                 {"after a hibernation", 2, true},
                 {"after a refused suspend", 1, false},
                 {"after a refused power-off", 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // power.succeed decides whether the fake accepts the power request, so the refused cases
        // need no other setup.
        power.succeed = c.powerOk;
        Timeouts(0, 1, 2, c.mode);
        sequence.StartCountdown(1, 0);
        Ticks(239);
        EXPECT_TRUE(sequence.ClientsShutdownDue());
        Ticks(1);
        EXPECT_FALSE(sequence.ClientsShutdownDue());
    }
    // A power-off that goes ahead keeps the clients due; the next countdown starts afresh.
    power.succeed = true;
    Timeouts(0, 1, 2, 0);
    sequence.StartCountdown(1, 0);
    Ticks(240);
    EXPECT_TRUE(sequence.ClientsShutdownDue());
    sequence.StartCountdown(2, 1);
    EXPECT_FALSE(sequence.ClientsShutdownDue());
}

// Both ways of ending, StopCountdown and running out, must clear schedule.active. The following
// mains failure is then checked to raise only 10.
TEST_F(ShutdownSequenceTest, AScheduledShutdownEndsWithItsCountdown) {
    for (bool stopped : {false, true}) {
        SCOPED_TRACE(stopped ? "stopped" : "fired");
        schedule.active = true;
        Timeouts(0, 1, 2, 1);
        sequence.StartCountdown(1, 0);
        if (stopped)
            sequence.StopCountdown();
        else
            Ticks(240);
        EXPECT_FALSE(schedule.active);
        // A later mains failure is an ordinary one.
        events.raised.clear();
        sequence.StatusChanged("10001001");
        EXPECT_EQ(events.raised, std::vector<int>{10});
        // Restoring the mains leaves the flags quiet for the next pass of the loop.
        sequence.StatusChanged("00001001");
    }
}

// A manual shutdown raises 21, makes the clients due at once and fires after 20 ticks, five
// seconds at 240 ticks a minute. It writes no start line to the log.
TEST_F(ShutdownSequenceTest, ManualShutdownGoesDownAfterFiveSeconds) {
    Timeouts(8, 9, 10);
    sequence.ManualShutdown();
    EXPECT_EQ(events.raised, std::vector<int>{21});
    EXPECT_TRUE(sequence.ClientsShutdownDue());
    EXPECT_TRUE(log.infos.empty());  // no "Start Countdown: " line
    Ticks(19);
    EXPECT_TRUE(ups.sent.empty());
    Ticks(1);
    EXPECT_EQ(ups.sent, std::vector<std::string>{"S01\r"});
    EXPECT_EQ(power.requests.size(), 1u);
}

TEST_F(ShutdownSequenceTest, CancelFromTheManager) {
    sequence.BoardCancel();  // no countdown: "C" still sent, no event
    EXPECT_EQ(ups.sent, std::vector<std::string>{"C\r"});
    EXPECT_TRUE(events.raised.empty());
    schedule.active = true;
    Timeouts(1, 1, 2);
    // With the schedule active, starting a countdown raises 20 rather than the mains event 10.
    sequence.StartCountdown(1, 0);
    EXPECT_EQ(events.raised, std::vector<int>{20});
    // The cancel clears the schedule, raises 4 for the stopped countdown and logs "Stop
    // Countdown".
    sequence.BoardCancel();
    EXPECT_FALSE(schedule.active);
    EXPECT_EQ(events.raised, (std::vector<int>{20, 4}));
    EXPECT_EQ(log.infos.back(), "Stop Countdown");
}

TEST_F(ShutdownSequenceTest, AScheduledShutdownAppendsThePowerOnSuffix) {
    schedule.active = true;
    schedule.suffix = "R0090";
    // Server and UPS both 1 minute give delay "00"; the schedule's suffix follows it, before the
    // carriage return.
    Timeouts(0, 1, 1);
    sequence.StartCountdown(1, 0);
    Ticks(240);
    EXPECT_EQ(ups.sent, std::vector<std::string>{"S00R0090\r"});
}

TEST_F(ShutdownSequenceTest, SuspendAndHibernateSendNoShutdownToTheUps) {
    struct Case {
        int mode;
        PowerAction action;
        const char* line;
    } cases[] = {{1, PowerAction::Suspend, "Suspending Windows..."},
                 {2, PowerAction::Hibernate, "Hibernating Windows..."}};
    for (const auto& c : cases) {
        power.requests.clear();
        ups.sent.clear();
        Timeouts(0, 1, 2, c.mode);
        sequence.StartCountdown(1, 0);
        Ticks(240);
        EXPECT_TRUE(ups.sent.empty());
        EXPECT_EQ(power.requests, std::vector<PowerAction>{c.action});
        EXPECT_EQ(log.infos.back(), c.line);
        sequence.StartCountdown(1, 0);  // after a resume a new countdown runs again
        EXPECT_EQ(sequence.CountdownTicks(), 240);
        // ResetCountdown clears the restarted countdown so the next case starts from nothing.
        sequence.ResetCountdown();
    }
}

// Every failing end sends "C" and logs one error. Only power-off mode 0 sends "S01" before that,
// so a refused suspend sends "C" alone. Modes 3 and -1 fail even with a willing power fake.
TEST_F(ShutdownSequenceTest, AFailedShutdownCancelsTheUpsCommand) {
    struct Case {
        int mode;
        bool backendOk;
        std::vector<std::string> sent;
    } cases[] = {
        {0, false, {"S01\r", "C\r"}},
        {1, false, {"C\r"}},
        {3, true, {"C\r"}},  // no such mode
        {-1, true, {"C\r"}},
    };
    for (const auto& c : cases) {
        ups.sent.clear();
        log.errors.clear();
        power.succeed = c.backendOk;
        Timeouts(0, 1, 2, c.mode);
        sequence.StartCountdown(1, 0);
        Ticks(240);
        EXPECT_EQ(ups.sent, c.sent) << c.mode;
        EXPECT_EQ(log.errors, std::vector<std::string>{"Error Shutdown Windows"}) << c.mode;
    }
}

// The desktop manager's countdown: every countdown marks a shutdown under way, stopping sends
// nothing to the UPS, and a window follows the countdown.
class RecordingDisplay final : public CountdownDisplay {
  public:
    void CountdownStarted() override { calls.push_back("started"); }
    void CountdownTicked(int ticksLeft) override { lastTicks = ticksLeft; }
    void CountdownStopped() override { calls.push_back("stopped"); }
    std::vector<std::string> calls;
    // Stays -1 until the first CountdownTicked call, so a test can tell whether any tick was
    // reported.
    int lastTicks = -1;
};

class ManagerCountdownTest : public ShutdownSequenceTest {
  protected:
    RecordingDisplay display;
    // Built with the display and ShutdownMark::EveryCountdown, so each countdown sets the forced
    // mark, under which the UPS gets one minute ("S01") whatever the settings say.
    ShutdownSequence manager{{events, ups, schedule, power, log, &display},
                             {ShutdownMark::EveryCountdown, false}};
};

// The mains failure has already set the mark. So the later low battery raises 16 but no 3, and
// leaves the running countdown alone at 9 * 240 less the one tick taken.
TEST_F(ManagerCountdownTest, ALowBatteryDuringAMainsFailureStartsNoSecondCountdown) {
    manager.SetSettings({9, 8, 10, 0});
    manager.StatusChanged("00001001");
    manager.StatusChanged("10001001");
    EXPECT_TRUE(manager.ForcedShutdown());
    manager.Tick();
    manager.StatusChanged("11001001");
    EXPECT_EQ(events.raised, (std::vector<int>{10, 16}));
    EXPECT_EQ(manager.CountdownTicks(), 9 * 240 - 1);
}

// With no countdown running, a low battery on mains raises 16 and 3 and starts a one-minute
// countdown of 240 ticks.
TEST_F(ManagerCountdownTest, ALowBatteryWithNoShutdownUnderWayForcesOneMinute) {
    manager.SetSettings({9, 8, 10, 0});
    manager.StatusChanged("00001001");
    manager.StatusChanged("01001001");
    EXPECT_EQ(events.raised, (std::vector<int>{16, 3}));
    EXPECT_EQ(manager.CountdownTicks(), 240);
}

TEST_F(ManagerCountdownTest, MainsReturningStopsTheCountdownWithoutTellingTheUps) {
    manager.SetSettings({2, 2, 4, 0});
    manager.StatusChanged("00001001");
    manager.StatusChanged("10001001");
    manager.StatusChanged("00001001");
    EXPECT_EQ(events.raised, (std::vector<int>{10, 11, 4}));
    EXPECT_TRUE(ups.sent.empty());
    EXPECT_EQ(display.calls, (std::vector<std::string>{"started", "stopped"}));
    // The mark stays until the user cancels: the UPS would still get one minute.
    EXPECT_TRUE(manager.ForcedShutdown());
}

TEST_F(ManagerCountdownTest, ForgottenFlagsRiseAgainWithoutFallingFirst) {
    manager.SetSettings({2, 2, 4, 0});
    manager.StatusChanged("00100001");
    // ForgetFlags resets the remembered flags to a default StatusFlags, so the same reply counts
    // as rising again.
    manager.ForgetFlags();
    EXPECT_EQ(manager.Flags().set, StatusFlags{}.set);
    manager.StatusChanged("00100001");
    // AVR active (12) and line-interactive (14) rise once per reply; nothing fell in between.
    EXPECT_EQ(events.raised, (std::vector<int>{12, 14, 12, 14}));
}

TEST_F(ManagerCountdownTest, ShutdownUpsCountsDownAndGivesTheUpsOneMinute) {
    manager.SetSettings({2, 2, 10, 0});
    // UserShutdown(2) runs 480 ticks. The display's ticks-left reaches 1 after 479 ticks and 0 on
    // the last one, which is also when "S01" goes out: the mark gives one minute instead of 10 -
    // 2.
    manager.UserShutdown(2);
    EXPECT_EQ(events.raised, std::vector<int>{21});
    for (int i = 0; i < 479; ++i)
        manager.Tick();
    EXPECT_EQ(display.lastTicks, 1);
    EXPECT_TRUE(ups.sent.empty());
    manager.Tick();
    EXPECT_EQ(display.lastTicks, 0);
    EXPECT_EQ(ups.sent, std::vector<std::string>{"S01\r"});
    EXPECT_EQ(power.requests, std::vector<PowerAction>{PowerAction::PowerOff});
}

TEST_F(ManagerCountdownTest, CancelClearsTheMarkAndTodaysTaskAndWithdrawsTheCommand) {
    schedule.active = true;
    manager.SetSettings({2, 2, 10, 0});
    manager.StartCountdown(1, 1);
    EXPECT_EQ(events.raised, std::vector<int>{20});
    manager.UserCancel();
    EXPECT_EQ(events.raised, (std::vector<int>{20, 4}));
    EXPECT_EQ(ups.sent, std::vector<std::string>{"C\r"});
    EXPECT_FALSE(manager.ForcedShutdown());
    EXPECT_FALSE(schedule.active);
    EXPECT_EQ(schedule.momentCleared, 1);
    // Without a countdown the cancel still withdraws the command, and raises nothing.
    manager.UserCancel();
    EXPECT_EQ(events.raised.size(), 2u);
    EXPECT_EQ(ups.sent.size(), 2u);
}

// Relay mode sends the UPS command and requests no power action, in power-off and hibernate mode
// alike.
TEST_F(ManagerCountdownTest, InRelayModeTheEndOnlyPostsTheCommand) {
    for (int mode : {0, 2}) {
        SCOPED_TRACE(mode);
        ups.sent.clear();
        manager.SetRelay(true);
        manager.SetSettings({1, 1, 10, mode});
        manager.StartCountdown(1, 1);
        for (int i = 0; i < 240; ++i)
            manager.Tick();
        EXPECT_EQ(ups.sent, std::vector<std::string>{"S01\r"});
        EXPECT_TRUE(power.requests.empty());
    }
}

// After a suspend the host keeps running, so the mark, the schedule and the display's countdown
// are all cleared.
TEST_F(ManagerCountdownTest, WakingFromASleepLeavesNoShutdownUnderWay) {
    schedule.active = true;
    manager.SetSettings({1, 1, 10, 1});
    manager.StartCountdown(1, 1);
    for (int i = 0; i < 240; ++i)
        manager.Tick();
    EXPECT_EQ(power.requests, std::vector<PowerAction>{PowerAction::Suspend});
    EXPECT_FALSE(manager.ForcedShutdown());
    EXPECT_FALSE(schedule.active);
    EXPECT_EQ(display.calls, (std::vector<std::string>{"started", "stopped"}));
}

// The service's countdown ends by waiting for its network clients to be gone.
class RecordingGate final : public ShutdownGate {
  public:
    // Keeps the continuation instead of calling it, so the test decides when the clients are gone.
    void AwaitClients(std::function<void()> go) override {
        ++waits;
        proceed = std::move(go);
    }
    int waits = 0;
    std::function<void()> proceed;
};

class GatedCountdownTest : public ShutdownSequenceTest {
  protected:
    RecordingGate gate;
    // No display and the default mark, so the UPS gets the configured 3 - 1 minutes as "S02".
    ShutdownSequence gated{{events, ups, schedule, power, log, nullptr, &gate}};
};

TEST_F(GatedCountdownTest, TheUpsAndTheHostWaitUntilTheClientsAreGone) {
    // The clients' share equals the host's: without the gate they would never be due.
    gated.SetSettings({1, 1, 3, 0});
    gated.StatusChanged("10001000");
    for (int i = 0; i < 239; ++i)
        gated.Tick();
    EXPECT_FALSE(gated.ClientsShutdownDue());
    EXPECT_EQ(gate.waits, 0);
    // Tick 240 ends the countdown. The gate is asked once and the clients become due, but nothing
    // reaches the UPS or power until the continuation runs.
    gated.Tick();
    EXPECT_EQ(gate.waits, 1);
    EXPECT_TRUE(gated.ClientsShutdownDue());  // told now: FSD, "200 SHUTDOWN"
    EXPECT_TRUE(gated.AwaitingClients());
    EXPECT_TRUE(ups.sent.empty());
    EXPECT_TRUE(power.requests.empty());

    // Running the stored continuation completes the shutdown.
    gate.proceed();
    EXPECT_FALSE(gated.AwaitingClients());
    EXPECT_EQ(ups.sent, std::vector<std::string>{"S02\r"});
    EXPECT_EQ(power.requests, std::vector<PowerAction>{PowerAction::PowerOff});
}

TEST_F(GatedCountdownTest, NothingStartsAnewWhileTheClientsGoDown) {
    gated.SetSettings({1, 1, 3, 0});
    gated.StatusChanged("10001000");
    for (int i = 0; i < 240; ++i)
        gated.Tick();
    ASSERT_EQ(gate.waits, 1);
    events.raised.clear();
    // A low battery, the network's DOWN and the manager's shutdown would each start a countdown
    // that fires a second time.
    gated.StatusChanged("11001000");
    gated.StartCountdown(3, 1);
    gated.ManualShutdown();
    EXPECT_EQ(gated.CountdownTicks(), 0);
    EXPECT_EQ(events.raised, std::vector<int>{16});  // the battery's own event only
    EXPECT_TRUE(gated.ClientsShutdownDue());
    for (int i = 0; i < 500; ++i)
        gated.Tick();
    // 500 more ticks still leave a single request to the gate.
    EXPECT_EQ(gate.waits, 1);
    gate.proceed();
    EXPECT_EQ(ups.sent, std::vector<std::string>{"S02\r"});
    EXPECT_EQ(power.requests.size(), 1u);
}

// A refused power-off after the gate withdraws the command with "C" and clears both the due state
// and the waiting state.
TEST_F(GatedCountdownTest, AFailedShutdownLeavesTheClientsNoLongerDue) {
    power.succeed = false;
    gated.SetSettings({1, 1, 3, 0});
    gated.StartCountdown(1, 1);
    for (int i = 0; i < 240; ++i)
        gated.Tick();
    gate.proceed();
    EXPECT_EQ(ups.sent, (std::vector<std::string>{"S02\r", "C\r"}));
    EXPECT_FALSE(gated.ClientsShutdownDue());
    EXPECT_FALSE(gated.AwaitingClients());
}

}  // namespace
}  // namespace qv
