#pragma once

#include "link/ups_link.h"
#include "platform/scheduler.h"

#include <chrono>
#include <functional>
#include <memory>

namespace qv {

// A periodic timer of a program's loop. A tick disarms its timer for as long as it runs (also
// while the work it started goes on asynchronously) and arms it again for a whole period when it
// ends, so ticks never overlap and a slow tick delays the next. Holds keep it disarmed the same
// way while a send is under way.
class TickTimer final : public PollTimerHold {
  public:
    // The tick gets a function to call when its work is over.
    using Tick = std::function<void(std::function<void()> done)>;

    TickTimer(Scheduler& scheduler, Tick tick);

    // The period as the system defines it (the scheduler shortens it by its time scale). A
    // changed period re-arms a running timer.
    void SetPeriod(std::chrono::milliseconds period);
    std::chrono::milliseconds Period() const { return m_period; }
    void Enable();
    void Disable();
    bool Enabled() const { return m_enabled; }
    // A tick or a hold is under way.
    bool Busy() const { return m_inTick || m_holds > 0; }

    void Hold() override;
    void Release() override;

  private:
    bool Armable() const { return m_enabled && !m_inTick && m_holds == 0; }
    void Arm();
    void Disarm();
    void Fire();

    std::unique_ptr<LoopTimer> m_timer;
    Tick m_tick;
    std::chrono::milliseconds m_period{1000};
    bool m_enabled = false;
    bool m_armed = false;
    bool m_inTick = false;
    int m_holds = 0;
};

}  // namespace qv
