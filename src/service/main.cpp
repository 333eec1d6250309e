// QVManager: the monitoring service. Runs in the foreground under systemd until SIGTERM or
// SIGINT; SIGHUP reloads the settings. "/install" and "/uninstall" manage its systemd unit.

#include "notify/log_file_setting.h"
#include "notify/log_writer.h"
#include "platform/clock.h"
#include "platform/file_access.h"
#include "platform/file_io.h"
#include "platform/linux/asio_scheduler.h"
#include "platform/linux/asio_serial_port.h"
#include "platform/linux/hidapi_backend.h"
#include "platform/log_files.h"
#include "platform/paths.h"
#include "platform/process_limits.h"
#include "platform/service_host.h"
#include "service/service_module.h"
#include "shared/command_line.h"
#include "shared/date_text.h"
#include "shared/date_time.h"
#include "shared/program_version.h"
#include "shared/text.h"

#include <unistd.h>
#include <algorithm>
#include <asio/io_context.hpp>
#include <asio/signal_set.hpp>
#include <asio/steady_timer.hpp>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <optional>

namespace {

struct CommandLine {
    std::optional<std::string> home;
    int timeScale = 1;
    // Tests: the clock runs from this moment on.
    std::chrono::seconds clockShift{0};
    bool install = false;
    bool uninstall = false;
    bool silent = false;
    bool version = false;
};

constexpr const char* kUsage =
    "usage: QVManager [--home DIR] [--time-scale N] [--start-time \"YYYY-MM-DD HH:MM:SS\"]\n"
    "       QVManager /install [/silent] [--home DIR]\n"
    "       QVManager /uninstall [/silent]\n"
    "       QVManager --version\n";

// How far the clock must be moved to show `text` (a local date and time) now.
std::optional<std::chrono::seconds> ShiftTo(std::string_view text) {
    auto moment = qv::ReadDateTime(text);
    if (!moment)
        return std::nullopt;
    qv::LocalDateTime date = qv::DateOfDayNumber(moment->day);
    std::tm local{};
    local.tm_year = date.year - 1900;
    local.tm_mon = date.month - 1;
    local.tm_mday = date.day;
    local.tm_hour = moment->time.hour;
    local.tm_min = moment->time.minute;
    local.tm_sec = moment->time.second;
    local.tm_isdst = -1;
    std::time_t start = std::mktime(&local);
    if (start == -1)
        return std::nullopt;
    return std::chrono::seconds(start - std::time(nullptr));
}

std::optional<CommandLine> Parse(int argc, char** argv) {
    CommandLine line;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        bool hasValue = i + 1 < argc;
        if (qv::IEquals(arg, "/install") || qv::IEquals(arg, "-install")) {
            line.install = true;
        } else if (qv::IEquals(arg, "/uninstall") || qv::IEquals(arg, "-uninstall")) {
            line.uninstall = true;
        } else if (qv::IEquals(arg, "/silent") || qv::IEquals(arg, "-silent")) {
            line.silent = true;
        } else if (arg == "--version") {
            line.version = true;
        } else if (arg == "--home" && hasValue) {
            line.home = argv[++i];
        } else if (arg == "--time-scale" && hasValue) {
            auto scale = qv::ParseInt(argv[++i]);
            if (!scale || *scale < 1)
                return std::nullopt;
            line.timeScale = *scale;
        } else if (arg == "--start-time" && hasValue) {
            auto shift = ShiftTo(argv[++i]);
            if (!shift)
                return std::nullopt;
            line.clockShift = *shift;
        } else {
            return std::nullopt;
        }
    }
    return line;
}

std::string Environment(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

// An installed service that would not start: an error line of the service's own log, which
// also reaches the system log and the terminal.
void LogStartFailure(const CommandLine& line) {
    qv::Paths paths = qv::ResolvePaths(line.home);
    qv::DiskLogFiles files;
    qv::Syslog syslog;
    qv::SystemClock clock;
    qv::LogFileSetting logFile(paths);
    qv::LogWriter log(files, syslog, clock, [&] { return logFile.Path(); });
    log.Error("Can not start Service QV Manager");
}

// The home a unit starts the service with: the one given, else QV_HOME's, which the unit's
// environment would not have; absolute, since the unit starts the service in "/".
std::optional<std::string> UnitHome(const CommandLine& line) {
    std::optional<std::string> home = line.home;
    if (const std::string fromEnvironment = Environment(qv::kHomeEnvironment, "");
        !home && !fromEnvironment.empty()) {
        home = fromEnvironment;
    }
    if (home && !home->empty() && home->front() != '/')
        home = std::filesystem::absolute(*home).string();
    return home;
}

// The directories of a home, each once.
std::vector<std::string> HomeDirectories(const qv::Paths& paths) {
    std::vector<std::string> directories;
    for (const std::string& dir : {paths.configDir, paths.programDir, paths.logDir}) {
        if (std::find(directories.begin(), directories.end(), dir) == directories.end())
            directories.push_back(dir);
    }
    return directories;
}

// /install and /uninstall: the unit directory and the systemctl command may be redirected with
// QV_UNIT_DIR and QV_SYSTEMCTL (tests run without systemd).
int ManageUnit(const CommandLine& line) {
    qv::UnitInstallation installation;
    installation.unitDirectory = Environment("QV_UNIT_DIR", "/etc/systemd/system");
    installation.systemctl = qv::SplitCommandLine(Environment("QV_SYSTEMCTL", "systemctl"));
    installation.command = {qv::ExecutableDirectory() + "/QVManager"};
    const std::optional<std::string> home = UnitHome(line);
    if (home)
        installation.command.insert(installation.command.end(), {"--home", *home});
    installation.writableDirectories = HomeDirectories(qv::ResolvePaths(home));
    bool startFailed = false;
    std::string error = line.install ? qv::InstallUnit(installation, &startFailed)
                                     : qv::UninstallUnit(installation);
    if (startFailed)
        LogStartFailure(line);
    if (!error.empty()) {
        std::cerr << "QVManager: " << error << "\n";
        return 1;
    }
    if (!line.silent) {
        std::cout << (line.install ? "Service Quorvane Manager installed and started\n"
                                   : "Service Quorvane Manager removed\n");
    }
    return 0;
}

// The service cannot run without a home it can write to.
std::string PrepareHome(const qv::Paths& paths) {
    for (const std::string& dir : HomeDirectories(paths)) {
        if (std::string error = qv::MakeDirectories(dir, qv::AdminGroupId()); !error.empty())
            return "cannot create " + dir + ": " + error;
        if (::access(dir.c_str(), W_OK) != 0)
            return "cannot write to " + dir + ": " + qv::SystemMessage(errno);
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    auto line = Parse(argc, argv);
    if (!line || (line->install && line->uninstall)) {
        std::cerr << kUsage;
        return 2;
    }
    if (line->version) {
        std::cout << "QVManager " << qv::kProgramVersion << "\n";
        return 0;
    }
    if (line->install || line->uninstall)
        return ManageUnit(*line);

    qv::Paths paths = qv::ResolvePaths(line->home);
    if (std::string error = PrepareHome(paths); !error.empty()) {
        std::cerr << "QVManager: " << error << "\n";
        return 1;
    }

    // Network clients share the descriptor limit with the service's own files.
    if (std::string error = qv::RaiseOpenFileLimit(); !error.empty())
        std::cerr << "QVManager: cannot raise the open-file limit: " << error << "\n";

    // The platform the service runs on, all on one loop: one thread runs it (worker threads only
    // post to it).
    asio::io_context io(1);
    const qv::TimeScale scale(line->timeScale);
    qv::AsioScheduler scheduler(io, scale);
    qv::SystemClock clock(line->clockShift);
    qv::AsioSerialPort serialPort(io);
    qv::HidapiBackend hidBackend;
    qv::DiskLogFiles logFiles(qv::AdminGroupId());
    qv::Syslog systemLog;
    qv::TQV_Manager service({io, scheduler, clock, serialPort, hidBackend, logFiles, systemLog},
                            {paths, scale, ::geteuid() == 0});
    asio::signal_set signals(io, SIGTERM, SIGINT, SIGHUP);
    std::function<void(const std::error_code&, int)> onSignal = [&](const std::error_code& error,
                                                                    int signal) {
        if (error)
            return;
        if (signal == SIGHUP) {
            qv::NotifyReloading();
            service.Reload();
            qv::NotifyReloaded();
            signals.async_wait(onSignal);
            return;
        }
        qv::NotifyStopping();
        service.ServiceStop([&] { io.stop(); });
    };
    signals.async_wait(onSignal);

    // Pinged from the loop itself, so a loop that hangs is noticed and restarted by systemd.
    asio::steady_timer watchdog(io);
    std::function<void()> pingWatchdog = [&] {
        qv::NotifyWatchdog();
        watchdog.expires_after(qv::WatchdogPeriod() / 2);
        watchdog.async_wait([&](const std::error_code& error) {
            if (!error)
                pingWatchdog();
        });
    };

    service.ServiceStart();
    qv::NotifyReady();
    if (qv::WatchdogPeriod().count() > 0)
        pingWatchdog();
    io.run();
    return 0;
}
