/*
 * Runs StopSequence on a fake scheduler with three hooks that read the fixture's flags: whether a
 * tick is under way, an action that records "stop work", and whether senders are busy. Each test
 * calls Run with a completion that records "stopped", then moves fake time and checks the order.
 * The work stops only once no tick is under way. The completion waits for the senders, but once
 * kStopGrace has passed it comes without them, and only once.
 */
#include "service/stop_sequence.h"

#include "support/fake_scheduler.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

using namespace std::chrono_literals;

class StopSequenceTest : public ::testing::Test {
  protected:
    test::FakeScheduler scheduler;
    bool tickUnderWay = false;
    bool sendersBusy = false;
    std::vector<std::string> steps;
    StopSequence stop{scheduler,
                      {[this] { return tickUnderWay; }, [this] { steps.push_back("stop work"); },
                       [this] { return sendersBusy; }}};
};

TEST_F(StopSequenceTest, AnIdleServiceStopsAtOnce) {
    stop.Run([this] { steps.push_back("stopped"); });
    EXPECT_EQ(steps, (std::vector<std::string>{"stop work", "stopped"}));
}

TEST_F(StopSequenceTest, TheWorkStopsOnceTheTickIsOverAndTheEndWaitsForTheSenders) {
    tickUnderWay = true;
    sendersBusy = true;
    stop.Run([this] { steps.push_back("stopped"); });
    scheduler.Advance(1000ms);
    EXPECT_TRUE(steps.empty());
    tickUnderWay = false;
    scheduler.Advance(10ms);
    EXPECT_EQ(steps, std::vector<std::string>{"stop work"});
    scheduler.Advance(5000ms);
    EXPECT_EQ(steps.size(), 1u);
    sendersBusy = false;
    scheduler.Advance(100ms);
    EXPECT_EQ(steps, (std::vector<std::string>{"stop work", "stopped"}));
}

TEST_F(StopSequenceTest, SendersThatNeverFinishAreGivenUpAfterTheGrace) {
    sendersBusy = true;
    stop.Run([this] { steps.push_back("stopped"); });
    // kStopGrace counts from Run here, because the tick was not under way and the work stopped at
    // once.
    scheduler.Advance(StopSequence::kStopGrace - 100ms);
    EXPECT_EQ(steps.size(), 1u);
    scheduler.Advance(100ms);
    EXPECT_EQ(steps, (std::vector<std::string>{"stop work", "stopped"}));
    scheduler.Advance(StopSequence::kStopGrace);
    EXPECT_EQ(steps.size(), 2u) << "stopped once";
}

}  // namespace
}  // namespace qv
