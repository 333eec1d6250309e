/*
 * Tests ServiceControl, which installs or removes the service by running the service program
 * through an elevation command and reports the outcome to a callback on the Qt loop. Recording
 * swaps the elevation command for a shell script that writes its working directory and arguments
 * to a file, so a test reads back exactly how the program was started. RunToEnd starts a run and
 * turns the loop until the callback fires. Further tests show that Run returns before the command
 * finishes, that failures and timeouts are logged, and how the default options follow environment
 * variables.
 */
#include "manager/service_control.h"

#include "manager/qt_loop.h"
#include "manager/qt_scheduler.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "shared/console_output.h"
#include "support/recording_sinks.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <optional>

namespace qv {
namespace {

using namespace std::chrono_literals;

class ServiceControlTest : public ::testing::Test {
  protected:
    // An elevation command that writes its working directory and its arguments, one a line.
    ServiceControlOptions Recording(std::optional<std::string> home) {
        ServiceControlOptions options;
        // The script receives the service program and its arguments as "$@". pwd makes the
        // record's first line the working directory, and printf writes one argument per line, so a
        // value holding a space stays on one line.
        options.elevation = dir.Script(
            "elevate", "pwd > '" + record + "'\nprintf '%s\\n' \"$@\" >> '" + record + "'\n");
        // The script only records this path; nothing runs it.
        options.serviceProgram = "/opt/quorvane/sbin/QVManager";
        options.home = std::move(home);
        options.workingDirectory = dir.Path();
        return options;
    }

    // Runs the command and waits for its end on the loop.
    std::optional<bool> RunToEnd(ServiceControl& control, bool install) {
        std::optional<bool> result;
        control.Run(install, [&](bool ok) { result = ok; });
        // If the loop gives up before the callback fires, the check fails and the result comes
        // back as nullopt.
        EXPECT_TRUE(test::RunUntil([&] { return result.has_value(); }));
        return result;
    }

    test::TempDir dir;
    std::string record = dir.File("record");
    QtScheduler scheduler{TimeScale(1)};
    test::RecordingLog log;
};

TEST_F(ServiceControlTest, InstallAndRemovalRunTheServiceProgramRaisedToRoot) {
    struct Case {
        bool install;
        std::optional<std::string> home;
        std::string expected;  // the working directory, then the arguments
    } cases[] = {
        {true, std::nullopt, "/opt/quorvane/sbin/QVManager\n/install\n/silent\n"},
        {false, std::nullopt, "/opt/quorvane/sbin/QVManager\n/uninstall\n/silent\n"},
        {true, "/srv/ups home",
         "/opt/quorvane/sbin/QVManager\n/install\n/silent\n--home\n/srv/ups home\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        ServiceControl control(scheduler, log, Recording(c.home));
        EXPECT_EQ(RunToEnd(control, c.install), true);
        // The record begins with dir, which Recording made the working directory. Then come the
        // program, /install or /uninstall, and /silent, plus --home and its value only when a home
        // is given. "/srv/ups home" stays a single argument.
        EXPECT_EQ(test::ReadFile(record), dir.Path() + "\n" + c.expected);
        EXPECT_TRUE(log.errors.empty());
    }
    ServiceControl control(scheduler, log, Recording("/srv/ups home"));
    // In the displayed command line, only the home that contains a space is quoted.
    EXPECT_EQ(control.CommandLine(false),
              dir.File("elevate") +
                  " /opt/quorvane/sbin/QVManager /uninstall /silent --home "
                  "\"/srv/ups home\"");
}

// The window goes on while the command runs: Run returns before the program has done anything.
TEST_F(ServiceControlTest, TheCommandRunsOffTheLoop) {
    ServiceControlOptions options = Recording(std::nullopt);
    options.elevation =
        dir.Script("slow", "read line < '" + dir.File("go") + "'\ntouch '" + record + "'\n");
    // Opening a FIFO for reading blocks until a writer opens it. The script therefore cannot pass
    // its read before the test writes "go", so neither the callback nor the record can exist when
    // Run returns.
    ASSERT_EQ(::mkfifo(dir.File("go").c_str(), 0600), 0);
    ServiceControl control(scheduler, log, options);
    std::optional<bool> result;
    control.Run(true, [&](bool ok) { result = ok; });
    EXPECT_FALSE(result.has_value());
    EXPECT_FALSE(FileExists(record));
    test::WriteFile(dir.File("go"), "go\n");  // the program waits for this line
    ASSERT_TRUE(test::RunUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result, true);
    EXPECT_TRUE(FileExists(record));
}

TEST_F(ServiceControlTest, ACommandThatCannotRunOrRunsOutOfTimeIsLogged) {
    struct Case {
        const char* what;
        std::string elevation;
        std::chrono::milliseconds limit;
        std::string expectedError;
    } cases[] = {
        {"missing elevation", dir.File("missing"), 1min,
         "(1886): " + std::string(kConsoleCannotRun) + dir.File("missing") +
             " /opt/quorvane/sbin/QVManager /install /silent"},
        {"out of time", dir.Script("hang", "exec sleep 30\n"), 200ms,
         "(1886): \r\n" + std::string(kConsoleStoppedByTimeout)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The log is shared by all cases, so each case starts from an empty error list.
        log.errors.clear();
        ServiceControlOptions options = Recording(std::nullopt);
        options.elevation = c.elevation;
        options.limit = c.limit;
        ServiceControl control(scheduler, log, options);
        EXPECT_EQ(RunToEnd(control, true), false);
        EXPECT_EQ(log.errors, std::vector<std::string>{c.expectedError});
    }
}

TEST_F(ServiceControlTest, TheDefaultsTakeTheRedirectionsOfTheEnvironment) {
    {
        // An empty QV_HOME counts as unset, so home stays nullopt. The other defaults are pkexec,
        // a one-minute limit, the given working directory and QVManager beside the running
        // executable.
        test::ScopedEnvironment noHome("QV_HOME", "");
        ServiceControlOptions options = DefaultServiceControlOptions(std::nullopt, "/srv/quorvane");
        EXPECT_EQ(options.elevation, "pkexec");
        EXPECT_EQ(options.limit, 1min);
        EXPECT_EQ(options.home, std::nullopt);
        EXPECT_EQ(options.workingDirectory, "/srv/quorvane");
        EXPECT_EQ(options.serviceProgram, ExecutableDirectory() + "/QVManager");
    }
    // An empty QV_ELEVATE is taken as it stands, leaving no elevation command, so the command line
    // starts with the program itself.
    test::ScopedEnvironment elevate("QV_ELEVATE", "");
    test::ScopedEnvironment program("QV_SERVICE_PROGRAM", "/tmp/QVManager");
    test::ScopedEnvironment home("QV_HOME", "/srv/ups");
    ServiceControlOptions options = DefaultServiceControlOptions(std::nullopt, "/srv/quorvane");
    EXPECT_EQ(options.elevation, "");
    EXPECT_EQ(options.serviceProgram, "/tmp/QVManager");
    EXPECT_EQ(options.home, "/srv/ups");
    // A home passed in wins over QV_HOME: "/given" is kept although QV_HOME is "/srv/ups".
    EXPECT_EQ(DefaultServiceControlOptions("/given", "").home, "/given");
    EXPECT_EQ(ServiceControl(scheduler, log, options).CommandLine(true),
              "/tmp/QVManager /install /silent --home /srv/ups");
}

}  // namespace
}  // namespace qv
