#include "platform/linux/asio_scheduler.h"

#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <string>

namespace qv {
namespace {

using namespace std::chrono_literals;

// The time scale shortens the program's timers, not the wire timers: on a scheduler ten times
// faster, 100 ms and 400 ms of program time fall on either side of 30 ms on the wire.
TEST(AsioSchedulerTest, TheTimeScaleShortensTimersButNotWireTimers) {
    asio::io_context io;
    AsioScheduler scheduler(io, TimeScale(10));
    std::string fired;
    auto shortTimer = scheduler.NewTimer();
    auto wireTimer = scheduler.NewWireTimer();
    auto longTimer = scheduler.NewTimer();
    longTimer->Arm(400ms, [&] { fired += 'L'; });
    wireTimer->Arm(30ms, [&] { fired += 'W'; });
    shortTimer->Arm(100ms, [&] { fired += 'S'; });
    io.run();
    EXPECT_EQ(fired, "SWL");
}

}  // namespace
}  // namespace qv
