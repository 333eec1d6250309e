// The manager against the UPS simulator, with every timer shortened ten times: the built
// QV_Manager (offscreen, from the test's environment) watching the UPS on its own, and the
// manager beside a running QVManager, whose buttons the test presses.
#include "e2e/service_fixture.h"
#include "manager/main_tab.h"
#include "manager/manager_app.h"
#include "manager/qt_loop.h"
#include "manager/simple_face.h"
#include "manager/status_lamp.h"

#include <gtest/gtest.h>
#include <QPushButton>
#include <algorithm>
#include <csignal>

namespace qv {
namespace {

using namespace std::chrono_literals;

// Every timer runs this many times faster, and the same factor goes to the fixture and to the
// manager's --time-scale so that both agree.
constexpr int kTimeScale = 10;

// The simulator records commands as escaped text, so callers pass a backslash and r, not a
// carriage return.
bool HasReceived(test::ServiceFixture& fixture, const std::string& command) {
    auto received = fixture.Sim().Received();
    return std::find(received.begin(), received.end(), command) != received.end();
}

TEST(ManagerEndToEndTest, AloneItPollsShowsAMainsFailureAndAtTheEndSendsS01AndPowersOff) {
    test::ServiceFixture fixture(kTimeScale);
    fixture.StartSimulator();
    // The manager reads these settings: the simulator's port, dry-run power control so the
    // power-off is only logged, and a one-minute server shutdown time.
    fixture.WriteSettings({{"Port", fixture.PortPath()},
                           {"Debug", "dword:1"},
                           {"Power Control", "dry-run"},
                           {"TimeOut Server Shutdown", "dword:1"}});
    test::BackgroundProcess manager(
        {test::BuiltProgram("src/manager/QV_Manager"), "--home", fixture.Home().Path(),
         "--time-scale", std::to_string(kTimeScale)},
        fixture.Home().File("manager.out"), fixture.Home().File("manager.err"));
    ASSERT_TRUE(test::WaitFor([&] { return HasReceived(fixture, "Q1\\r"); }, 20s))
        << fixture.Log() << fixture.File("manager.err");
    auto received = fixture.Sim().Received();
    EXPECT_EQ(received.front(), "I\\r");

    ASSERT_EQ(fixture.Sim().Send("mains off"), "ok");
    // At this scale the one-minute countdown lasts about six seconds, well inside the
    // twenty-second wait.
    EXPECT_TRUE(fixture.WaitForLog("Start Countdown: 1")) << fixture.Log();
    // One minute, shortened ten times.
    EXPECT_TRUE(test::WaitFor([&] { return HasReceived(fixture, "S01\\r"); }, 20s))
        << fixture.Log();
    EXPECT_TRUE(fixture.WaitForLog("Dry run: would power off")) << fixture.Log();
    manager.Signal(SIGTERM);
    EXPECT_EQ(manager.Wait(20s), 0);
}

TEST(ManagerEndToEndTest, BesideTheServiceTheTestReachesTheUpsAndAMainsFailureLightsTheRedLamp) {
    test::ServiceFixture fixture(kTimeScale);
    // With the service running, the in-process manager is expected to find it and relay instead of
    // opening the port itself.
    fixture.Start({{"As Service", "dword:1"}});
    ASSERT_TRUE(test::WaitFor([&] { return HasReceived(fixture, "Q1\\r"); }, 20s)) << fixture.Log();
    ManagerArguments arguments;
    arguments.home = fixture.Home().Path();
    arguments.timeScale = kTimeScale;
    ManagerApp manager(arguments);
    manager.Start();
    ASSERT_TRUE(manager.Control().RelayMode());

    // The test button's T reaches the simulator only through the service, and the mains failure
    // comes back the same way to light lamp 0.
    manager.Window().tabSimple->btTest1->click();
    EXPECT_TRUE(test::RunUntil([&] { return HasReceived(fixture, "T\\r"); })) << fixture.Log();
    ASSERT_EQ(fixture.Sim().Send("mains off"), "ok");
    EXPECT_TRUE(test::RunUntil([&] { return manager.Window().tb1->Lamp(0)->Lit(); }))
        << fixture.Log();
}

}  // namespace
}  // namespace qv
