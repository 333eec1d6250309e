/*
 * Checks how QVManager works with systemd, with a fake systemctl and a private unit directory in
 * place of the real ones. NotifySocket stands for the notification socket, which the service
 * reaches through NOTIFY_SOCKET and WATCHDOG_USEC. The install tests point QV_UNIT_DIR and
 * QV_SYSTEMCTL at a temporary directory and a script, then read the unit written there and the
 * script's trace. Further cases check the error text of a failing systemctl, a relative home,
 * homes the unit cannot hold, and a unit directory that does not exist.
 */
#include "e2e/service_fixture.h"
#include "platform/file_io.h"

#include <algorithm>
#include <filesystem>
#include <regex>

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <csignal>

namespace qv::test {
namespace {

using namespace std::chrono_literals;

// A datagram socket standing in for systemd's notification socket.
class NotifySocket {
  public:
    explicit NotifySocket(std::string path) : m_path(std::move(path)) {
        m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // At most one byte less than sun_path is copied, so the zero left by address{} always ends
        // the path; a longer path is cut short.
        m_path.copy(address.sun_path, sizeof address.sun_path - 1);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    ~NotifySocket() { ::close(m_fd); }
    const std::string& Path() const { return m_path; }

    // Every message that arrives within `limit`.
    std::vector<std::string> Messages(std::chrono::milliseconds limit) {
        std::vector<std::string> messages;
        auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd p{m_fd, POLLIN, 0};
            // Ends at the deadline, on a poll timeout or on a poll error; the remaining time is
            // taken again on each pass.
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                break;
            // Each recv reads one datagram; any part past 512 bytes is lost.
            char buffer[512];
            ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n > 0)
                messages.emplace_back(buffer, static_cast<size_t>(n));
        }
        return messages;
    }

  private:
    std::string m_path;
    int m_fd = -1;
};

size_t Count(const std::vector<std::string>& messages, const std::string& message) {
    return static_cast<size_t>(std::count(messages.begin(), messages.end(), message));
}

TEST(SystemdIntegration, TheServiceReportsReadyPingsTheWatchdogAndReportsStopping) {
    ServiceFixture service;
    service.StartSimulator();
    service.WriteSettings({{"Port", service.PortPath()}, {"Power Control", "dry-run"}});
    NotifySocket notify(service.Home().File("notify.sock"));
    BackgroundProcess process({"/usr/bin/env", "NOTIFY_SOCKET=" + notify.Path(),
                               "WATCHDOG_USEC=200000", BuiltProgram("src/service/QVManager"),
                               "--home", service.Home().Path()});
    // 1.5 seconds of messages: READY=1 must come first, then the watchdog pings.
    auto running = notify.Messages(1500ms);
    ASSERT_FALSE(running.empty());
    EXPECT_EQ(running.front(), "READY=1");
    EXPECT_GE(Count(running, "WATCHDOG=1"), 5u);  // every 100 ms
    process.Signal(SIGTERM);
    EXPECT_EQ(process.Wait(5s), 0);
    // The messages sent before the exit wait on the socket, so this short read collects
    // STOPPING=1.
    EXPECT_EQ(Count(notify.Messages(200ms), "STOPPING=1"), 1u);
}

TEST(SystemdIntegration, InstallWritesEnablesAndStartsTheUnitAndUninstallRemovesIt) {
    TempDir dir;
    std::string units = dir.File("units");
    ::mkdir(units.c_str(), 0755);
    std::string trace = dir.File("systemctl.trace");
    std::string fakeSystemctl = dir.File("systemctl");
    // Each call of the fake systemctl records its arguments as one line of the trace.
    WriteFile(fakeSystemctl, "#!/bin/sh\necho \"$*\" >> " + trace + "\n");
    ::chmod(fakeSystemctl.c_str(), 0755);
    std::vector<std::string> env{"/usr/bin/env", "QV_UNIT_DIR=" + units,
                                 "QV_SYSTEMCTL=" + fakeSystemctl,
                                 BuiltProgram("src/service/QVManager")};

    auto install = env;
    // /silent is what keeps the standard output empty on success.
    install.insert(install.end(), {"/install", "/silent", "--home", dir.Path()});
    auto installed = RunProcess(install);
    EXPECT_EQ(installed.exitCode, 0) << installed.err;
    EXPECT_EQ(installed.out, "");  // silent
    std::string unit = ReadFile(units + "/quorvane.service");
    EXPECT_NE(unit.find("Type=notify"), std::string::npos);
    EXPECT_NE(unit.find("WatchdogSec="), std::string::npos);
    EXPECT_NE(unit.find("ExecStart=\"" + BuiltProgram("src/service/QVManager") +
                        "\" \"--home\" \"" + dir.Path() + "\"\n"),
              std::string::npos)
        << unit;
    // As the packaged unit: the service's user, and its home the only place it may write to.
    EXPECT_NE(unit.find("\nUser=quorvane\n"), std::string::npos) << unit;
    EXPECT_NE(unit.find("\nProtectSystem=strict\n"), std::string::npos) << unit;
    EXPECT_NE(unit.find("\nReadWritePaths=\"-" + dir.Path() + "\"\n"), std::string::npos) << unit;
    EXPECT_FALSE(std::regex_search(unit, std::regex("@[A-Z_]+@"))) << "a marker left: " << unit;
    // The unit is reloaded before it is enabled and started, each once.
    EXPECT_EQ(ReadFile(trace), "daemon-reload\nenable quorvane.service\nstart quorvane.service\n");

    auto uninstall = env;
    uninstall.push_back("/uninstall");
    auto removed = RunProcess(uninstall);
    EXPECT_EQ(removed.exitCode, 0) << removed.err;
    EXPECT_EQ(removed.out, "Service Quorvane Manager removed\n");
    EXPECT_FALSE(FileExists(units + "/quorvane.service"));
    // Uninstall stops and disables the unit, then reloads again after its file is removed.
    EXPECT_EQ(ReadFile(trace),
              "daemon-reload\nenable quorvane.service\nstart quorvane.service\n"
              "stop quorvane.service\ndisable quorvane.service\ndaemon-reload\n");
}

TEST(SystemdIntegration, AFailedInstallSaysWhatFailed) {
    struct Case {
        const char* failingVerb;
        const char* reason;
        bool startFailed;
    } cases[] = {
        {"start", "systemctl start: ", true},
        {"enable", "systemctl enable: ", false},
        {"daemon-reload", "systemctl daemon-reload: ", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failingVerb);
        TempDir dir;
        std::string units = dir.File("units");
        ::mkdir(units.c_str(), 0755);
        ::mkdir(dir.File("home").c_str(), 0755);
        std::string fakeSystemctl = dir.File("systemctl");
        // Exits 1 for the named verb alone and 0 for any other.
        WriteFile(fakeSystemctl,
                  std::string("#!/bin/sh\n[ \"$1\" = ") + c.failingVerb + " ] && exit 1\nexit 0\n");
        ::chmod(fakeSystemctl.c_str(), 0755);
        auto result = RunProcess(
            {"/usr/bin/env", "QV_UNIT_DIR=" + units, "QV_SYSTEMCTL=" + fakeSystemctl,
             BuiltProgram("src/service/QVManager"), "/install", "--home", dir.File("home")});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
        const char* startLine = "Can not start Service QV Manager";
        // Only a failing start gives the start message, both on standard error and in the home's
        // log.
        EXPECT_EQ(result.err.find(startLine) != std::string::npos, c.startFailed) << result.err;
        EXPECT_EQ(ReadFile(dir.File("home/QVM.log")).find(startLine) != std::string::npos,
                  c.startFailed);
    }
}

// The unit starts the service in "/" and shows it a read-only system: a home given relative to
// where /install ran is written absolute, and made now when it is missing.
TEST(SystemdIntegration, AMissingRelativeHomeIsMadeAndWrittenAbsolute) {
    TempDir dir;
    std::string units = dir.File("units");
    ::mkdir(units.c_str(), 0755);
    // env --chdir runs the service in dir, so "new/home" resolves against it.
    auto result = RunProcess({"/usr/bin/env", "--chdir=" + dir.Path(), "QV_UNIT_DIR=" + units,
                              "QV_SYSTEMCTL=/bin/true", BuiltProgram("src/service/QVManager"),
                              "/install", "/silent", "--home", "new/home"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::string home = dir.File("new/home");
    EXPECT_TRUE(std::filesystem::is_directory(home));
    std::string unit = ReadFile(units + "/quorvane.service");
    EXPECT_NE(unit.find("\"--home\" \"" + home + "\"\n"), std::string::npos) << unit;
    EXPECT_NE(unit.find("\nReadWritePaths=\"-" + home + "\"\n"), std::string::npos) << unit;
}

// An administrator's /install must not be turned into a unit with lines or settings of someone
// else's: a home a unit file would read specially is refused and nothing is made or written.
TEST(SystemdIntegration, AHomeThatWouldAddToTheUnitIsRefused) {
    // The homes hold a newline, a percent sign, a dollar sign, a quote or a backslash, or are
    // empty.
    for (const char* home : {"x\nExecStartPre=/bin/sh -c id", "/srv/%h", "/srv/$HOME", "/srv/\"a\"",
                             "/srv/a\\b", ""}) {
        SCOPED_TRACE(home);
        TempDir dir;
        std::string units = dir.File("units");
        ::mkdir(units.c_str(), 0755);
        auto result = RunProcess({"/usr/bin/env", "--chdir=" + dir.Path(), "QV_UNIT_DIR=" + units,
                                  "QV_SYSTEMCTL=/bin/true", BuiltProgram("src/service/QVManager"),
                                  "/install", "/silent", "--home", home});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.err.find("the unit cannot hold this in its command line"),
                  std::string::npos)
            << result.err;
        std::vector<std::string> made;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.Path()))
            made.push_back(entry.path().string());
        // Only the units directory the test made may exist afterward: no home and no unit file.
        EXPECT_EQ(made, std::vector<std::string>{units});
    }
}

TEST(SystemdIntegration, AnUnwritableUnitDirectoryIsNamed) {
    TempDir dir;
    auto result =
        RunProcess({"/usr/bin/env", "QV_UNIT_DIR=" + dir.File("missing"), "QV_SYSTEMCTL=/bin/true",
                    BuiltProgram("src/service/QVManager"), "/install", "--home", dir.File("home")});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find(dir.File("missing") + "/quorvane.service: "), std::string::npos)
        << result.err;
    // A failed write ends the install before any start is tried.
    EXPECT_EQ(result.err.find("Can not start"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace qv::test
