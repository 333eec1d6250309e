#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The service's unit under systemd.
inline constexpr const char* kUnitName = "quorvane.service";

// Tells systemd how the service is doing (sd_notify); nothing happens outside systemd.
void NotifyReady();
void NotifyStopping();
void NotifyReloading();
void NotifyReloaded();

// The watchdog period systemd asks for (WatchdogSec), zero when none; and the ping.
std::chrono::microseconds WatchdogPeriod();
void NotifyWatchdog();

// Where /install and /uninstall act: the unit directory and the systemctl command (its words),
// redirectable so that tests run without systemd.
struct UnitInstallation {
    std::string unitDirectory = "/etc/systemd/system";
    std::vector<std::string> systemctl = {"systemctl"};
    // The service's command line as the unit starts it: the program and its arguments.
    std::vector<std::string> command;
    // The directories the service writes to, the only ones its unit does not show read-only.
    std::vector<std::string> writableDirectories;
};

// Makes the writable directories that are missing (shared with the administrators' group), then
// writes, enables and starts the unit; "" or what failed (a command or a directory the unit
// cannot hold included: nothing is made or written then). `startFailed`, when given, tells whether
// the unit was installed and enabled but would not start.
std::string InstallUnit(const UnitInstallation& installation, bool* startFailed = nullptr);
// Stops, disables and removes the unit; "" or what failed.
std::string UninstallUnit(const UnitInstallation& installation);

// The unit file's text for a command line (its ExecStart= value) and the directories it may
// write to (its ReadWritePaths= value).
std::string UnitFileText(std::string_view execStart, std::string_view readWritePaths);

// The ExecStart= value for `command`: each word in double quotes. Empty, with `error` saying
// which word, when a word is empty or holds what a unit file reads specially even in quotes (a
// line end or another control character, "%", "$", "\", a quote), which would let the word add
// lines or settings to the unit.
std::string UnitCommandLine(const std::vector<std::string>& command, std::string& error);

// The ReadWritePaths= value for `directories`, checked and quoted as UnitCommandLine does, each
// marked "-": a directory that is missing is the service's to report, in its own words.
std::string UnitWritablePaths(const std::vector<std::string>& directories, std::string& error);

}  // namespace qv
