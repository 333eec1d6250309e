#pragma once

#include "platform/scheduler.h"

#include <chrono>
#include <functional>

namespace qv {

// How the service stops (ServiceStop): it waits, looking every 10 ms, until no tick of its
// timers is under way, stops its work (timers, servers, event 2), then gives the actions of
// event 2 a while to finish before it reports itself stopped.
class StopSequence {
  public:
    // How long the actions of event 2 may take (systemd waits longer).
    static constexpr std::chrono::seconds kStopGrace{30};

    struct Steps {
        std::function<bool()> tickUnderWay;
        std::function<void()> stopWork;
        std::function<bool()> sendersBusy;
    };

    StopSequence(Scheduler& scheduler, Steps steps)
        : m_scheduler(scheduler), m_steps(std::move(steps)) {}

    void Run(std::function<void()> stopped);

  private:
    void WaitForIdle(std::function<void()> stopped);
    void WaitForSenders(std::chrono::steady_clock::time_point deadline,
                        std::function<void()> stopped);

    Scheduler& m_scheduler;
    Steps m_steps;
};

}  // namespace qv
