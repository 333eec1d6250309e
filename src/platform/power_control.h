#pragma once

#include "platform/scheduler.h"

#include <functional>
#include <memory>
#include <string>

namespace qv {

enum class PowerAction { PowerOff, Suspend, Hibernate };

// The settings that choose and configure the power control.
struct PowerControlConfig {
    std::string backend = "logind";  // "Power Control": "logind", "command" or "dry-run"
    std::string powerOffCommand;     // "Power Off Command"
    std::string suspendCommand;      // "Suspend Command"
    std::string hibernateCommand;    // "Hibernate Command"
};

// Powers the computer off, suspends or hibernates it. Backends: logind over D-Bus (below), the
// configured commands and a dry run (shared/power_control_factory.h chooses by the setting
// "Power Control").
class PowerControl {
  public:
    // ok, else the reason it failed.
    using Done = std::function<void(bool ok, std::string error)>;

    virtual ~PowerControl() = default;
    // Asks for `action` without blocking the caller; `done` runs later on the caller's loop
    // (through Scheduler::Post), never inside Request. A request still under way when the object
    // dies is not reported.
    virtual void Request(PowerAction action, Done done) = 0;
    // Whether the computer can be suspended or hibernated now. These ask the system and may
    // block for a moment: for an editor, not for the service's loop.
    virtual bool CanSuspend() = 0;
    virtual bool CanHibernate() = 0;
};

// systemd-logind's PowerOff, Suspend and Hibernate on the system bus (the bus of
// DBUS_SYSTEM_BUS_ADDRESS when set), non-interactive; a failure carries the D-Bus error's
// message. CanSuspend/CanHibernate hold only when logind answers "yes": "challenge" means the
// caller would have to authenticate, which a non-interactive request cannot do.
std::unique_ptr<PowerControl> MakeLogindPowerControl(Scheduler& scheduler);

}  // namespace qv
