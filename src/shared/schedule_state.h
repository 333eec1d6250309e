#pragma once

#include <string>

namespace qv {

// What the shutdown sequence needs of the running side of the schedule.
class ScheduleState {
  public:
    virtual ~ScheduleState() = default;
    // A scheduled shutdown has started and has not been cancelled by the manager.
    virtual bool ScheduledShutdownActive() const = 0;
    virtual void ClearScheduledShutdownActive() = 0;
    // Forgets today's power-off moment (just before the host goes down).
    virtual void ClearScheduleMoment() = 0;
    // "R" and the power-on delay of today's task in at least four digits, or nothing.
    virtual std::string PowerOnSuffix() = 0;
};

}  // namespace qv
