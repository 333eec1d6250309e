#pragma once

#include "platform/power_control.h"
#include "platform/process_runner.h"

#include <chrono>
#include <string>

namespace qv {

// Powers off, suspends or hibernates by running the command line set for the action ("Power Off
// Command", "Suspend Command", "Hibernate Command"), split into words without a shell. Success
// is exit status 0 within kCommandLimit; the command's output goes to the caller's (the
// journal), where its complaints can be read. The command is the service's: it runs as the
// installed service's user (quorvane, without privileges, under its unit's limits), so
// "systemctl poweroff", "systemctl suspend" and "systemctl hibernate" work through logind, which
// the package's polkit rule lets that user do, and a command that needs root does not.
class CommandPowerControl final : public PowerControl {
  public:
    static constexpr std::chrono::minutes kCommandLimit{2};

    CommandPowerControl(const PowerControlConfig& config, Scheduler& scheduler);

    // An empty command fails with "No command set for " + the setting's name; a command that
    // cannot start or ends badly with the setting's name + " failed: " + why.
    void Request(PowerAction action, Done done) override;
    // Whether a command is set for the action.
    bool CanSuspend() override;
    bool CanHibernate() override;

  private:
    struct Command {
        const char* setting;
        std::string line;
    };
    const Command& CommandOf(PowerAction action) const;

    Scheduler& m_scheduler;
    Command m_powerOff;
    Command m_suspend;
    Command m_hibernate;
    ProcessRunner m_runner;
};

}  // namespace qv
