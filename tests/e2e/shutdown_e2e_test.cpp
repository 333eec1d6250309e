/*
 * Drives the shutdown sequence after a mains failure with the simulator and shortened timers. The
 * fixture's Start sets the three timeouts, the shutdown mode and shell commands for power-off,
 * suspend and hibernate. Each of these commands appends its name to power.trace in the home, so
 * the trace shows which power action ran and how often. Tests read the UPS commands the simulator
 * received, the log and the trace, and use WaitForPolls to give the service time for anything that
 * should not happen.
 */
#include "e2e/service_fixture.h"

#include <gtest/gtest.h>
#include <algorithm>

namespace qv::test {
namespace {

using namespace std::chrono_literals;

// A mains failure with the timeouts clients 1, server 1 and UPS 3 minutes; the host's power goes
// through commands that leave a trace in the home. One minute lasts three seconds here.
class ShutdownE2e : public ::testing::Test {
  protected:
    // Twenty times shorter than normal; the tests' poll counts assume polls 50 ms apart.
    static constexpr int kScale = 20;

    void Start(const std::string& powerOffCommand, int shutdownMode = 0) {
        service.Start({{"TimeOut Clients Shutdown", "dword:1"},
                       {"TimeOut Server Shutdown", "dword:1"},
                       {"TimeOut UPS Shutdown", "dword:3"},
                       {"Shutdown Mode", "dword:" + std::to_string(shutdownMode)},
                       {"Power Control", "command"},
                       {"Power Off Command", powerOffCommand},
                       {"Suspend Command", Trace("suspend")},
                       {"Hibernate Command", Trace("hibernate")}});
        ASSERT_TRUE(service.WaitForLog("Occur Event #9"));
    }

    // A command that appends its name to the trace file.
    std::string Trace(const std::string& name) {
        // One shell append per run, so each run of a command adds exactly one line; an empty trace
        // means none of them ran.
        return "/bin/sh -c 'echo " + name + " >> " + service.Home().File("power.trace") + "'";
    }
    std::string PowerTrace() { return service.File("power.trace"); }
    bool Received(const std::string& command) {
        auto received = service.Sim().Received();
        return std::find(received.begin(), received.end(), command) != received.end();
    }

    // Built with kScale, so every timer of the service is shortened by the same factor.
    ServiceFixture service{kScale};
};

TEST_F(ShutdownE2e, AMainsFailureEndsWithTheUpsCommandAndOnePowerOff) {
    Start(Trace("poweroff"));
    ASSERT_EQ(service.Sim().Send("mains off"), "ok");
    ASSERT_TRUE(service.WaitForLog("Occur Event #10 (Utility Fail(Immediate))"));
    // The countdown begins at the clients' one-minute timeout.
    EXPECT_TRUE(service.WaitForLog("Start Countdown: 1"));
    // The UPS shutdown command must arrive before the host's power-off is checked.
    ASSERT_TRUE(WaitFor([&] { return Received("S02\\r"); }, 10s));
    ASSERT_TRUE(WaitFor([&] { return !PowerTrace().empty(); }, 5s));
    // Twenty more polls give the service time to run power-off a second time; the trace must still
    // hold one line.
    ASSERT_TRUE(service.WaitForPolls(20));  // a second of the service's time
    EXPECT_EQ(PowerTrace(), "poweroff\n");
    EXPECT_NE(service.Log().find("Shutdowning Windows..."), std::string::npos);
    EXPECT_EQ(service.Log().find("Error Shutdown Windows"), std::string::npos);
}

TEST_F(ShutdownE2e, MainsReturningInTimeCancelsAndNothingPowersOff) {
    Start(Trace("poweroff"));
    ASSERT_EQ(service.Sim().Send("mains off"), "ok");
    ASSERT_TRUE(service.WaitForLog("Occur Event #10"));
    ASSERT_EQ(service.Sim().Send("mains on"), "ok");
    ASSERT_TRUE(service.WaitForLog("Occur Event #11 (Utility Restored)"));
    ASSERT_TRUE(service.WaitForLog("Occur Event #4 (Shutdown Canceled)"));
    // The cancel command reaches the UPS after the mains return.
    EXPECT_TRUE(WaitFor([&] { return Received("C\\r"); }, 5s));
    // Past the minute the countdown had: a poll every 50 ms, a minute in three seconds.
    ASSERT_TRUE(service.WaitForPolls(80));
    EXPECT_EQ(PowerTrace(), "");
    auto received = service.Sim().Received();
    // No command starting with S was sent, so no UPS shutdown was even begun.
    EXPECT_EQ(std::count_if(received.begin(), received.end(),
                            [](const std::string& c) { return c.rfind("S", 0) == 0; }),
              0);
}

TEST_F(ShutdownE2e, SuspendModeSendsNoShutdownCommand) {
    // Shutdown Mode 1 runs the Suspend command instead of Power Off.
    Start(Trace("poweroff"), 1);
    ASSERT_EQ(service.Sim().Send("mains off"), "ok");
    ASSERT_TRUE(WaitFor([&] { return !PowerTrace().empty(); }, 10s));
    EXPECT_EQ(PowerTrace(), "suspend\n");
    EXPECT_TRUE(service.WaitForLog("Suspending Windows..."));
    auto received = service.Sim().Received();
    EXPECT_EQ(std::count_if(received.begin(), received.end(),
                            [](const std::string& c) { return c.rfind("S", 0) == 0; }),
              0);
}

TEST_F(ShutdownE2e, AFailingPowerOffIsReportedAndTheUpsCommandCancelled) {
    // /bin/false exits with a nonzero status, so the power-off counts as failed.
    Start("/bin/false");
    ASSERT_EQ(service.Sim().Send("mains off"), "ok");
    ASSERT_TRUE(service.WaitForLog("Error Shutdown Windows", 10s));
    ASSERT_TRUE(WaitFor([&] { return Received("C\\r"); }, 5s));
    auto received = service.Sim().Received();
    auto shutdown = std::find(received.begin(), received.end(), "S02\\r");
    ASSERT_NE(shutdown, received.end());
    // The search for the cancel starts at S02, so the cancel must follow the shutdown command.
    EXPECT_NE(std::find(shutdown, received.end(), "C\\r"), received.end());
    // A failed power-off does not end the service.
    EXPECT_TRUE(service.Service().Running());
}

}  // namespace
}  // namespace qv::test
