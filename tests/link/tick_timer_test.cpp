#include "link/tick_timer.h"

#include "support/fake_scheduler.h"

#include <gtest/gtest.h>
#include <string>

namespace qv {
namespace {

using namespace std::chrono_literals;

// Timers on one beat whose ticks the test finishes by hand, as a tick that waits for a reply
// would; each tick writes its timer's letter into `ran`.
class TickTimerTest : public ::testing::Test {
  protected:
    TickTimerTest() { timer.SetPeriod(1000ms); }

    void FinishTick() {
        ASSERT_TRUE(pending);
        auto done = std::move(pending);
        pending = nullptr;
        done();
    }
    // A timer whose ticks end at once.
    TickTimer::Tick Quick(char letter) {
        return [this, letter](std::function<void()> done) {
            ran += letter;
            done();
        };
    }

    test::FakeScheduler scheduler;
    Beat beat{scheduler};
    int ticks = 0;
    std::string ran;
    std::function<void()> pending;
    TickTimer timer{beat, [this](std::function<void()> done) {
                        ++ticks;
                        ran += 'T';
                        pending = std::move(done);
                    }};
};

TEST_F(TickTimerTest, ATickDisarmsTheTimerUntilItsWorkIsOver) {
    timer.Enable();
    scheduler.Advance(999ms);
    EXPECT_EQ(ticks, 0);
    scheduler.Advance(1ms);
    EXPECT_EQ(ticks, 1);
    EXPECT_TRUE(timer.Busy());
    scheduler.Advance(5100ms);  // a slow tick: no second one meanwhile
    EXPECT_EQ(ticks, 1);
    FinishTick();  // between beats: the next comes at the first beat a whole period later
    scheduler.Advance(1149ms);
    EXPECT_EQ(ticks, 1);
    scheduler.Advance(1ms);
    EXPECT_EQ(ticks, 2);
}

TEST_F(TickTimerTest, AHoldKeepsItDisarmedAndTheReleaseArmsAWholePeriod) {
    timer.Enable();
    scheduler.Advance(500ms);
    timer.Hold();
    timer.Hold();
    scheduler.Advance(3000ms);
    EXPECT_EQ(ticks, 0);
    timer.Release();
    scheduler.Advance(3000ms);  // one hold is still on
    EXPECT_EQ(ticks, 0);
    timer.Release();
    scheduler.Advance(999ms);
    EXPECT_EQ(ticks, 0);
    scheduler.Advance(1ms);
    EXPECT_EQ(ticks, 1);
    EXPECT_TRUE(timer.Busy());  // the tick is under way
}

TEST_F(TickTimerTest, DisableStopsItAndAnEndingTickDoesNotArmItAgain) {
    timer.Enable();
    scheduler.Advance(1000ms);
    timer.Disable();
    FinishTick();
    scheduler.Advance(10000ms);
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(scheduler.PendingTimers(), 0u) << "no beat while no timer is enabled";
    timer.Enable();  // the beat starts again from now
    scheduler.Advance(1000ms);
    EXPECT_EQ(ticks, 2);
}

TEST_F(TickTimerTest, ANewPeriodTakesEffectAtOnce) {
    timer.Enable();
    scheduler.Advance(500ms);
    timer.SetPeriod(250ms);  // re-armed from this beat
    scheduler.Advance(249ms);
    EXPECT_EQ(ticks, 0);
    scheduler.Advance(1ms);
    EXPECT_EQ(ticks, 1);
    FinishTick();
    scheduler.Advance(250ms);
    EXPECT_EQ(ticks, 2);
    // Enabling a running timer again does not restart its period.
    FinishTick();
    scheduler.Advance(200ms);
    timer.Enable();
    scheduler.Advance(50ms);
    EXPECT_EQ(ticks, 3);
}

// However many ticks fall due, the loop has one timer armed: the beat's.
TEST_F(TickTimerTest, TicksOnOneBeatRunAfterTheLooksInTheOrderTheirTimersWereMade) {
    TickTimer everyBeat{beat, Quick('B')};
    TickTimer everySecond{beat, Quick('S')};
    everyBeat.SetPeriod(250ms);
    everySecond.SetPeriod(1000ms);
    beat.AddLook([this] { ran += 'L'; });
    everySecond.Enable();
    everyBeat.Enable();
    timer.Enable();
    EXPECT_EQ(scheduler.PendingTimers(), 1u);
    scheduler.Advance(1000ms);
    EXPECT_EQ(ran, "LBLBLBLTBS");
    FinishTick();
    EXPECT_EQ(scheduler.PendingTimers(), 1u);
    ran.clear();
    scheduler.Advance(1000ms);
    EXPECT_EQ(ran, "LBLBLBLTBS");
}

// A tick wanted soon (the manager's second after an event) comes off the beat, then goes back
// on it.
TEST_F(TickTimerTest, APeriodShorterThanABeatRunsOffTheBeatOnce) {
    TickTimer second{beat, [&](std::function<void()> done) {
                         ran += 'S';
                         second.SetPeriod(1000ms);
                         done();
                     }};
    second.SetPeriod(1000ms);
    second.Enable();
    scheduler.Advance(300ms);
    second.SetPeriod(100ms);
    scheduler.Advance(99ms);
    EXPECT_EQ(ran, "");
    scheduler.Advance(1ms);
    EXPECT_EQ(ran, "S");
    // Back on the beat, at the first beat a second after that tick: 1500 ms.
    scheduler.Advance(1099ms);
    EXPECT_EQ(ran, "S");
    scheduler.Advance(1ms);
    EXPECT_EQ(ran, "SS");
}

}  // namespace
}  // namespace qv
