/*
 * Starts the simulator and the service with a time scale of 20, on a clock set just before a
 * one-time scheduled task, then adds that task through qvctl. It checks that the task leads to
 * exactly one shutdown: the scheduler's event is logged, the UPS receives the exact shutdown
 * command the test names, and after forty more polls the one-minute event and the countdown have
 * each appeared only once.
 */
#include "e2e/service_fixture.h"

#include <gtest/gtest.h>
#include <algorithm>

namespace qv::test {
namespace {

using namespace std::chrono_literals;

TEST(ScheduleE2e, ATaskAtHandStartsOneShutdownWithItsPowerOnDelay) {
    ServiceFixture service(20);
    // Two seconds before the task's minute, so that it is due at once.
    service.SetClockStart("2027-01-08 21:59:58");
    service.Start({{"TimeOut Server Shutdown", "dword:1"}, {"TimeOut UPS Shutdown", "dword:2"}});
    ASSERT_TRUE(service.WaitForLog("Occur Event #9"));
    auto added = service.Qvctl({"schedule", "add", "--kind", "once", "--from", "2027-01-08", "--at",
                                "22:00", "--power-on", "after", "--on-at", "01:30"});
    ASSERT_EQ(added.exitCode, 0) << added.err;
    ASSERT_TRUE(service.WaitForLog("Occur Event #3 (Server Shutdown in 1 minute)"));
    EXPECT_TRUE(service.WaitForLog("Occur Event #20 (Server Shutdown by Scheduler)"));
    ASSERT_TRUE(WaitFor(
        [&] {
            auto received = service.Sim().Received();
            return std::find(received.begin(), received.end(), "S01R0090\\r") != received.end();
        },
        20s));
    // Counting is relative to the polls seen now, so a second shutdown started later in the task's
    // window would show up in the counts below.
    ASSERT_TRUE(service.WaitForPolls(40));  // two seconds on, still within the task's window
    EXPECT_EQ(service.CountInLog("Occur Event #3 "), 1u);
    EXPECT_EQ(service.CountInLog("Start Countdown: "), 1u);
}

}  // namespace
}  // namespace qv::test
