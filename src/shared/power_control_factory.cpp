/*
 * Builds the power control named in the configuration: the trimmed backend name, compared ignoring
 * case, picks logind, the command backend, a dry run, or an object that rejects every request.
 * Both local classes answer through the scheduler's Post, so the completion never runs inside
 * Request itself.
 */
#include "shared/power_control_factory.h"

#include "shared/command_power_control.h"
#include "shared/text.h"

namespace qv {

namespace {

const char* VerbOf(PowerAction action) {
    switch (action) {
        case PowerAction::Suspend:
            return "suspend";
        case PowerAction::Hibernate:
            return "hibernate";
        case PowerAction::PowerOff:
            break;
    }
    // PowerOff breaks out to this shared return, which also covers any value outside the three
    // enumerators.
    return "power off";
}

class DryRunPowerControl final : public PowerControl {
  public:
    DryRunPowerControl(Scheduler& scheduler, LogSink& log) : m_scheduler(scheduler), m_log(log) {}

    void Request(PowerAction action, Done done) override {
        m_log.Info(std::string("Dry run: would ") + VerbOf(action));
        m_scheduler.Post([done = std::move(done)] { done(true, {}); });
    }
    bool CanSuspend() override { return true; }
    bool CanHibernate() override { return true; }

  private:
    Scheduler& m_scheduler;
    LogSink& m_log;
};

class UnknownPowerControl final : public PowerControl {
  public:
    UnknownPowerControl(Scheduler& scheduler, std::string error)
        : m_scheduler(scheduler), m_error(std::move(error)) {}

    void Request(PowerAction, Done done) override {
        // The message is copied into the posted task, so the task does not depend on m_error after
        // Post returns.
        m_scheduler.Post([done = std::move(done), error = m_error] { done(false, error); });
    }
    bool CanSuspend() override { return false; }
    bool CanHibernate() override { return false; }

  private:
    Scheduler& m_scheduler;
    std::string m_error;
};

}  // namespace

std::unique_ptr<PowerControl> MakePowerControl(const PowerControlConfig& config,
                                               Scheduler& scheduler, LogSink& log) {
    std::string backend = Trim(config.backend);
    if (backend.empty() || IEquals(backend, "logind"))
        return MakeLogindPowerControl(scheduler);
    if (IEquals(backend, "command"))
        return std::make_unique<CommandPowerControl>(config, scheduler);
    if (IEquals(backend, "dry-run"))
        return std::make_unique<DryRunPowerControl>(scheduler, log);
    // The message quotes config.backend as written, surrounding blanks included, not the trimmed
    // name used for matching.
    std::string error = "Unknown power control \"" + config.backend + "\"";
    log.Error(error);
    return std::make_unique<UnknownPowerControl>(scheduler, error);
}

}  // namespace qv
