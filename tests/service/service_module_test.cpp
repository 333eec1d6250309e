// The service as a whole on a fake loop and fake devices: what only a running service shows.
#include "service_module_fixture.h"

#include "platform/file_io.h"
#include "support/process.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

using namespace std::chrono_literals;

TEST_F(ServiceModuleTest, AStartOpensThePortAndPollsEveryInterval) {
    Start("\"Port\"=\"/dev/ttyFAKE\"\n\"Interval\"=dword:00000002\n");
    EXPECT_EQ(port.openedDevice, "/dev/ttyFAKE");
    scheduler.Advance(1999ms);
    EXPECT_TRUE(port.written.empty());
    scheduler.Advance(1ms);
    EXPECT_EQ(port.written, std::vector<std::string>{"I\r"});
    scheduler.Advance(2000ms);
    EXPECT_EQ(port.written, (std::vector<std::string>{"I\r", "I\r"}));
}

// Started by hand as root the service says so once, whatever follows; as its own user (the
// installed unit's) never.
TEST_F(ServiceModuleTest, AServiceRunningAsRootSaysSoOnceAtStart) {
    const std::string line =
        "\t(s)\tRunning as root: the installed service runs as the user quorvane without "
        "privileges, and may not write to what root creates now\r\n";
    for (bool root : {true, false}) {
        SCOPED_TRACE(root ? "as root" : "as its own user");
        service.reset();
        files.files.clear();
        runsAsRoot = root;
        Start("\"Port\"=\"/dev/ttyFAKE\"\n");
        service->Reload();
        scheduler.Advance(1000ms);
        const std::string log = Log();
        size_t count = 0;
        for (auto at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
            ++count;
        EXPECT_EQ(count, root ? 1u : 0u) << log;
    }
}

// A value of the wrong type stops the load there, and the timers run on all the same.
TEST_F(ServiceModuleTest, ATypeMismatchStopsTheLoadWithTheTimersReEnabled) {
    Start("\"Debug\"=dword:00000001\n\"Language\"=\"Russian\"\n\"Port\"=\"/dev/ttyFAKE\"\n");
    EXPECT_TRUE(Logged("Error ALoadSettings: Invalid data type for \"Language\"")) << Log();
    EXPECT_EQ(port.opens, 0) << "the load stopped before the port";
    scheduler.Advance(1000ms);
    EXPECT_TRUE(Logged("First start, Enumerate USB Devices")) << Log();
    // The next load, with the value mended, goes through.
    ASSERT_EQ(ReplaceFileAtomically(paths.SettingsFile(),
                                    "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Quorvane\\"
                                    "Settings]\n\"Power Control\"=\"dry-run\"\n\"Port\"=\"/dev/"
                                    "ttyFAKE\"\n",
                                    0600, std::nullopt),
              "");
    service->Reload();
    EXPECT_EQ(port.openedDevice, "/dev/ttyFAKE");
}

// An installed service reads the language files shipped beside the programs as well as those
// of its program directory.
TEST_F(ServiceModuleTest, TheShippedLanguageFilesAreReadFromTheDataDirectory) {
    test::TempDir shipped;
    test::WriteFile(shipped.File("Russian.lng"),
                    test::ReadFile(test::SourcePath("resources/languages/Russian.lng")));
    paths.dataDir = shipped.Path();
    Start("\"Debug\"=dword:00000001\n\"Language\"=dword:00000419\n\"Port\"=\"/dev/ttyFAKE\"\n");
    EXPECT_FALSE(Logged("Error ServiceStart")) << Log();
    EXPECT_TRUE(Logged("Служба сервера запущена")) << Log();
}

TEST_F(ServiceModuleTest, AStopWaitsForTheTickUnderWayThenRaisesEventTwoAndEnds) {
    Start("\"Debug\"=dword:00000001\n\"Port\"=\"/dev/ttyFAKE\"\n");
    port.busy = true;  // the poll's send waits for the port
    scheduler.Advance(1000ms);
    bool stopped = false;
    service->ServiceStop([&] { stopped = true; });
    scheduler.Advance(50ms);
    EXPECT_FALSE(stopped) << "a send is under way";
    EXPECT_FALSE(Logged("Service QV Manager Stopped"));
    port.busy = false;
    scheduler.Advance(200ms);
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(Logged("Service QV Manager Stopped"));
    auto written = port.written.size();
    scheduler.Advance(10000ms);
    EXPECT_EQ(port.written.size(), written) << "no poll after the stop";
}

}  // namespace
}  // namespace qv
