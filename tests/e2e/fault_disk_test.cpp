// The log and the histories where nothing can be written: a full disk (a tiny file system of
// the service's own, filled before it starts, where every write fails with "No space left on
// device") and a place where no file can be created, not even by root (under /proc). The
// service must go on polling, raising events and shutting down, and report each failure through
// the system log (copied to its standard error, which is not the journal here).

#include "e2e/service_fixture.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <algorithm>
#include <csignal>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace qv::test {
namespace {

using namespace std::chrono_literals;

// One minute of countdown lasts three seconds.
constexpr int kScale = 20;
constexpr const char* kNowhere = "/proc/qv-fault";
// Stands for the full file system's directory in the paths and texts below.
constexpr std::string_view kFull = "@full";
constexpr const char* kUnshare = "/usr/bin/unshare";

struct DiskFault {
    const char* name;
    std::string logFile;  // "LogFile"; empty: QVM.log in the home, which takes it
    std::string eventsFile;
    std::string dataFile;
    // Texts that must reach the system log; a report line is "QV_Manager[PID]: " + text.
    std::vector<std::string> reported;
};

const DiskFault kFaults[] = {
    {"DiskFull",
     "@full/QVM.log",
     "@full/Events.txt",
     "@full/Data.txt",
     {"Ошибка записи в файл: @full/QVM.log", "\t(s)\tWrite Error in File: @full/Events.txt",
      "\t(s)\tWrite Error in File: @full/Data.txt"}},
    {"NowhereToCreateTheFiles",
     std::string(kNowhere) + "/QVM.log",
     std::string(kNowhere) + "/Events.txt",
     std::string(kNowhere) + "/Data.txt",
     {"Не могу открыть на запись файл: " + std::string(kNowhere) + "/QVM.log",
      "\t(s)\tCan Not open file for write: " + std::string(kNowhere) + "/Events.txt",
      "\t(s)\tCan Not open file for write: " + std::string(kNowhere) + "/Data.txt"}},
    // The log takes the histories' failures, and so does the system log (they are errors).
    {"OnlyTheHistoriesOnAFullDisk",
     "",
     "@full/Events.txt",
     "@full/Data.txt",
     {"\t(s)\tWrite Error in File: @full/Events.txt"}},
};

void PrintTo(const DiskFault& fault, std::ostream* out) {
    *out << fault.name;
}

// Whether a report line of the process (as syslog copies it to standard error) holds `text`.
bool Reported(const std::string& systemLog, int pid, const std::string& text) {
    const std::string prefix = "QV_Manager[" + std::to_string(pid) + "]: ";
    for (size_t start = 0; start < systemLog.size();) {
        size_t end = std::min(systemLog.find('\n', start), systemLog.size());
        std::string_view line(systemLog.data() + start, end - start);
        if (line.substr(0, prefix.size()) == prefix && line.find(text) != std::string_view::npos)
            return true;
        start = end + 1;
    }
    return false;
}

class DiskFaultE2e : public ::testing::TestWithParam<DiskFault> {
  protected:
    // `text` with the full file system's directory in its place.
    std::string Resolved(const std::string& text) const {
        std::string resolved = text;
        if (auto at = resolved.find(kFull); at != std::string::npos)
            resolved.replace(at, kFull.size(), m_full);
        return resolved;
    }
    // The service starts in a mount namespace of its own with a 16 KiB file system on m_full,
    // filled to the last byte.
    void UseAFullDisk() {
        ::mkdir(m_full.c_str(), 0700);
        service.SetLauncher({kUnshare, "--user", "--map-root-user", "--mount", "/bin/sh", "-c",
                             "mount -n -t tmpfs -o size=16k tmpfs \"$1\" && "
                             "head -c 1048576 /dev/zero > \"$1/filler\" 2>/dev/null; "
                             "shift; exec \"$@\"",
                             "sh", m_full});
    }

    size_t CountReceived(const std::string& command) {
        auto received = service.Sim().Received();
        return static_cast<size_t>(std::count(received.begin(), received.end(), command));
    }
    std::string SystemLog() const { return ReadFile(service.Home().File("service.err")); }

    ServiceFixture service{kScale};
    std::string m_full = service.Home().File("full");
};

TEST_P(DiskFaultE2e, MonitoringAndShutdownGoOnAndTheFailuresReachTheSystemLog) {
    const DiskFault& fault = GetParam();
    if (fault.eventsFile.starts_with(kFull)) {
        if (::access(kUnshare, X_OK) != 0)
            GTEST_SKIP() << kUnshare << " is missing: no file system can be filled";
        UseAFullDisk();
    }
    const std::string eventTrace = service.Home().File("event-10.trace");
    const std::string powerTrace = service.Home().File("power-off.trace");
    ServiceFixture::SettingList settings{{"TimeOut Clients Shutdown", "dword:1"},
                                         {"TimeOut Server Shutdown", "dword:1"},
                                         {"TimeOut UPS Shutdown", "dword:3"},
                                         {"Power Control", "command"},
                                         {"Power Off Command", "/usr/bin/touch " + powerTrace},
                                         {"Save Events", "dword:1"},
                                         {"Path File Events", Resolved(fault.eventsFile)},
                                         {"Save Data", "dword:1"},
                                         {"Path File Data", Resolved(fault.dataFile)}};
    if (!fault.logFile.empty())
        settings.push_back({"LogFile", Resolved(fault.logFile)});
    // Event 10 leaves a trace of its own, so that it is seen without the log.
    auto set = service.Qvctl({"events", "set", "10", "Enable4=True", "Delay4=0",
                              "Command=/usr/bin/touch", "Params=" + eventTrace, "TimeOut=1"});
    ASSERT_EQ(set.exitCode, 0) << set.err;
    service.Start(settings);

    // Polling: the status is asked for again and again.
    ASSERT_TRUE(WaitFor([&] { return CountReceived("Q1\\r") >= 5; }, 15s)) << SystemLog();
    ASSERT_EQ(service.Sim().Send("mains off"), "ok");
    EXPECT_TRUE(WaitFor([&] { return ::access(eventTrace.c_str(), F_OK) == 0; }, 10s))
        << "event 10 was not raised";
    // The countdown of one minute ends with the UPS command and the host's power-off.
    ASSERT_TRUE(WaitFor([&] { return CountReceived("S02\\r") == 1; }, 15s)) << SystemLog();
    EXPECT_TRUE(WaitFor([&] { return ::access(powerTrace.c_str(), F_OK) == 0; }, 10s));
    const size_t polls = CountReceived("Q1\\r");
    EXPECT_TRUE(WaitFor([&] { return CountReceived("Q1\\r") >= polls + 3; }, 10s));
    EXPECT_EQ(CountReceived("C\\r"), 0u);  // the power-off did not fail

    const std::string systemLog = SystemLog();
    for (const auto& text : fault.reported) {
        EXPECT_TRUE(Reported(systemLog, service.Service().Pid(), Resolved(text)))
            << Resolved(text) << "\n"
            << systemLog;
    }
    if (fault.logFile.empty()) {
        EXPECT_NE(service.Log().find("\t(s)\tWrite Error in File: " + Resolved("@full/Events.txt") +
                                     "\r\n"),
                  std::string::npos);
        EXPECT_NE(service.Log().find("Occur Event #10"), std::string::npos);
    } else {
        EXPECT_EQ(ReadFile(service.Home().File("QVM.log")), "");  // nothing went elsewhere
    }

    service.Service().Signal(SIGTERM);
    EXPECT_EQ(service.Service().Wait(10s), 0) << SystemLog();
}

INSTANTIATE_TEST_SUITE_P(Faults, DiskFaultE2e, ::testing::ValuesIn(kFaults),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace qv::test
