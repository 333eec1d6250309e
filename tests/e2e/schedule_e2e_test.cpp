#include "e2e/service_fixture.h"
#include "platform/clock.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <thread>

namespace qv::test {
namespace {

using namespace std::chrono_literals;

// The minute (HH:MM and its date) whose start lies within 15 seconds of now, so that the task is
// due at once and stays due for a while; waits when now is near the middle of a minute.
std::pair<std::string, std::string> NearbyMinute() {
    SystemClock clock;
    LocalDateTime now = clock.Now();
    while (now.second >= 15 && now.second <= 45) {
        std::this_thread::sleep_for(1s);
        now = clock.Now();
    }
    std::time_t t = std::time(nullptr);
    if (now.second > 45)
        t += 60;
    std::tm local{};
    ::localtime_r(&t, &local);
    char date[16], time[8];
    std::strftime(date, sizeof date, "%Y-%m-%d", &local);
    std::strftime(time, sizeof time, "%H:%M", &local);
    return {date, time};
}

TEST(ScheduleE2e, ATaskAtHandStartsOneShutdownWithItsPowerOnDelay) {
    ServiceFixture service(20);
    service.Start({{"TimeOut Server Shutdown", "dword:1"}, {"TimeOut UPS Shutdown", "dword:2"}});
    ASSERT_TRUE(service.WaitForLog("Occur Event #9"));
    auto [date, time] = NearbyMinute();
    auto added = service.Qvctl({"schedule", "add", "--kind", "once", "--from", date, "--at", time,
                                "--power-on", "after", "--on-at", "01:30"});
    ASSERT_EQ(added.exitCode, 0) << added.err;
    ASSERT_TRUE(service.WaitForLog("Occur Event #3 (Server Shutdown in 1 minute)"));
    EXPECT_TRUE(service.WaitForLog("Occur Event #20 (Server Shutdown by Scheduler)"));
    ASSERT_TRUE(WaitFor(
        [&] {
            auto received = service.Sim().Received();
            return std::find(received.begin(), received.end(), "S01R0090\\r") != received.end();
        },
        20s));
    std::this_thread::sleep_for(2s);  // still within the task's window
    EXPECT_EQ(service.CountInLog("Occur Event #3 "), 1u);
    EXPECT_EQ(service.CountInLog("Start Countdown: "), 1u);
}

}  // namespace
}  // namespace qv::test
