#include "link/tick_timer.h"

#include "support/fake_scheduler.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

using namespace std::chrono_literals;

// A timer whose ticks the test finishes by hand, as a tick that waits for a reply would.
class TickTimerTest : public ::testing::Test {
  protected:
    TickTimerTest() { timer.SetPeriod(1000ms); }

    void FinishTick() {
        ASSERT_TRUE(pending);
        auto done = std::move(pending);
        pending = nullptr;
        done();
    }

    test::FakeScheduler scheduler;
    int ticks = 0;
    std::function<void()> pending;
    TickTimer timer{scheduler, [this](std::function<void()> done) {
                        ++ticks;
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
    scheduler.Advance(5000ms);  // a slow tick: no second one meanwhile
    EXPECT_EQ(ticks, 1);
    FinishTick();
    scheduler.Advance(999ms);  // a whole period after the end of the tick
    EXPECT_EQ(ticks, 1);
    scheduler.Advance(1ms);
    EXPECT_EQ(ticks, 2);
}

TEST_F(TickTimerTest, AHoldKeepsItDisarmedAndTheReleaseArmsAWholePeriod) {
    timer.Enable();
    scheduler.Advance(600ms);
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
    timer.Enable();
    scheduler.Advance(1000ms);
    EXPECT_EQ(ticks, 2);
}

TEST_F(TickTimerTest, ANewPeriodTakesEffectAtOnce) {
    timer.Enable();
    scheduler.Advance(500ms);
    timer.SetPeriod(250ms);  // re-armed from now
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

}  // namespace
}  // namespace qv
