#pragma once

#include "platform/power_control.h"
#include "shared/schedule_state.h"

#include <string>
#include <vector>

namespace qv::test {

// The schedule's running side as the shutdown sequence sees it, set and read by the test.
class FakeSchedule final : public ScheduleState {
  public:
    bool ScheduledShutdownActive() const override { return active; }
    void ClearScheduledShutdownActive() override { active = false; }
    void ClearScheduleMoment() override { ++momentCleared; }
    std::string PowerOnSuffix() override { return suffix; }
    bool active = false;
    int momentCleared = 0;
    std::string suffix;
};

// Power control that records its requests and answers at once.
class FakePower final : public PowerControl {
  public:
    void Request(PowerAction action, Done done) override {
        requests.push_back(action);
        done(succeed, succeed ? "" : "Access denied");
    }
    bool CanSuspend() override { return true; }
    bool CanHibernate() override { return true; }
    bool succeed = true;
    std::vector<PowerAction> requests;
};

}  // namespace qv::test
