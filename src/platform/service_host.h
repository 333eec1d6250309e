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
    // The service's command line as the unit starts it.
    std::string execStart;
};

// Writes, enables and starts the unit; "" or what failed. `startFailed`, when given, tells
// whether the unit was installed and enabled but would not start.
std::string InstallUnit(const UnitInstallation& installation, bool* startFailed = nullptr);
// Stops, disables and removes the unit; "" or what failed.
std::string UninstallUnit(const UnitInstallation& installation);

// The unit file's text for a command line.
std::string UnitFileText(std::string_view execStart);

}  // namespace qv
