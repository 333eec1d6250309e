/*
 * Maps each power action to its configured command line and runs it through a ProcessRunner
 * without a shell, reporting the outcome to the caller's callback with a message that names the
 * setting.
 */
#include "shared/command_power_control.h"

#include "shared/command_line.h"

namespace qv {

CommandPowerControl::CommandPowerControl(const PowerControlConfig& config, Scheduler& scheduler)
    : m_scheduler(scheduler),
      m_powerOff{"Power Off Command", config.powerOffCommand},
      m_suspend{"Suspend Command", config.suspendCommand},
      m_hibernate{"Hibernate Command", config.hibernateCommand},
      m_runner(scheduler) {}

const CommandPowerControl::Command& CommandPowerControl::CommandOf(PowerAction action) const {
    switch (action) {
        case PowerAction::Suspend:
            return m_suspend;
        case PowerAction::Hibernate:
            return m_hibernate;
        case PowerAction::PowerOff:
            break;
    }
    // PowerOff, and any value the switch does not list, uses the power-off command.
    return m_powerOff;
}

void CommandPowerControl::Request(PowerAction action, Done done) {
    const Command& command = CommandOf(action);
    // Copied so the callbacks own the setting's name.
    std::string setting = command.setting;
    auto argv = SplitCommandLine(command.line);
    if (argv.empty()) {
        // This failure goes to done through the scheduler, not from inside Request.
        m_scheduler.Post([done, setting] { done(false, "No command set for " + setting); });
        return;
    }
    auto finished = [done, setting](const ProcessEnd& end) {
        // The message is empty on success.
        done(end.Succeeded(), end.Succeeded() ? "" : setting + " failed: " + end.Describe());
    };
    auto error = m_runner.Run(argv, kCommandLimit, finished, {ChildOutput::Inherit});
    if (!error.empty()) {
        m_scheduler.Post([done, setting, error] { done(false, setting + " failed: " + error); });
    }
}

bool CommandPowerControl::CanSuspend() {
    // A line of only blanks splits to no words and so counts as not set.
    return !SplitCommandLine(CommandOf(PowerAction::Suspend).line).empty();
}

bool CommandPowerControl::CanHibernate() {
    return !SplitCommandLine(CommandOf(PowerAction::Hibernate).line).empty();
}

}  // namespace qv
