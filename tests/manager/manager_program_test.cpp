// The built QV_Manager on Qt's offscreen platform (inherited from the test's main): one instance
// per home, and its end with the session.
#include "manager/manager_arguments.h"
#include "shared/program_version.h"
#include "shared/setting_names.h"
#include "shared/settings_store.h"
#include "support/fake_logind.h"
#include "support/private_system_bus.h"
#include "support/process.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <csignal>

namespace qv {
namespace {

using namespace std::chrono_literals;

class ManagerProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Debugging on: the first instance logs the second start's message. It watches a port
        // that no device is behind.
        ASSERT_EQ(SettingsStore(PathsForHome(home.Path())).Update([&](SettingsDocument& settings) {
            settings.SetDword(setting::kDebug, 1);
            settings.SetString(setting::kPort, home.File("no-port"));
        }),
                  "");
    }
    std::vector<std::string> Command() const {
        return {test::BuiltProgram("src/manager/QV_Manager"), "--home", home.Path()};
    }
    std::string Log() const { return test::ReadFile(home.File("QVM.log")); }
    // The manager has started: its window is up (the offscreen platform has no tray, which
    // its log says once the window shows).
    bool WaitForStart() const {
        return test::WaitFor([&] { return Log().find("No system tray") != std::string::npos; },
                             30s);
    }

    test::TempDir home;
};

TEST_F(ManagerProgramTest, ASecondStartShowsTheFirstAndEndsWithZero) {
    test::BackgroundProcess first(Command(), "", home.File("first.err"));
    ASSERT_TRUE(WaitForStart()) << test::ReadFile(home.File("first.err"));
    test::ProcessResult second = test::RunProcess(Command());
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_TRUE(test::WaitFor(
        [&] { return Log().find("\tRecieve WM_MSG_QVM message") != std::string::npos; }, 30s))
        << Log();
    EXPECT_TRUE(first.Running());
    first.Signal(SIGTERM);
    EXPECT_EQ(first.Wait(30s), 0);
}

TEST_F(ManagerProgramTest, SigtermClosesTheShownWindowWithoutAQuestion) {
    test::BackgroundProcess manager(Command());
    ASSERT_TRUE(WaitForStart());
    manager.Signal(SIGTERM);
    // An exit question would keep the program waiting for an answer.
    EXPECT_EQ(manager.Wait(30s), 0);
}

TEST_F(ManagerProgramTest, LogindPreparingTheShutdownEndsIt) {
    test::PrivateSystemBus bus;
    if (bus.DaemonMissing())
        GTEST_SKIP() << bus.Error();
    ASSERT_EQ(bus.Error(), "");
    test::FakeLogind logind(bus.Address());
    ASSERT_EQ(logind.Error(), "");
    test::BackgroundProcess manager(Command());
    ASSERT_TRUE(WaitForStart());
    // The manager subscribes in the background; signal until it has heard.
    EXPECT_TRUE(test::WaitFor(
        [&] {
            logind.PrepareForShutdown(true);
            return !manager.Running();
        },
        30s));
    EXPECT_EQ(manager.Wait(1s), 0);
}

// The version needs no display: it is told before Qt starts.
TEST(ManagerProgramVersion, TellsTheProjectsVersionAndNamesTheOptionInItsUsage) {
    const std::string program = test::BuiltProgram("src/manager/QV_Manager");
    {
        // A platform that Qt cannot load would end the program once Qt starts.
        test::ScopedEnvironment platform("QT_QPA_PLATFORM", "no-such-platform");
        test::ProcessResult version = test::RunProcess({program, "--version"});
        EXPECT_EQ(version.exitCode, 0) << version.err;
        EXPECT_EQ(version.out, "QV_Manager " + std::string(kProgramVersion) + "\n");
        test::ProcessResult help = test::RunProcess({program, "--help"});
        EXPECT_EQ(help.exitCode, 0) << help.err;
        EXPECT_EQ(help.out, kManagerUsage);
    }
    test::ProcessResult usage = test::RunProcess({program, "--bogus"});
    EXPECT_EQ(usage.exitCode, 2);
    EXPECT_NE(usage.err.find("QV_Manager --version"), std::string::npos) << usage.err;
}

}  // namespace
}  // namespace qv
