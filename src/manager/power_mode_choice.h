#pragma once

#include "platform/power_control.h"
#include "platform/scheduler.h"
#include "platform/worker_threads.h"

#include <functional>
#include <memory>

namespace qv {

// The indexes of the power-off mode lists, as "Shutdown Mode" stores them.
enum PowerOffMode { kPowerOffMode = 0, kSuspendMode = 1, kHibernateMode = 2 };

// A power-off mode picked by the user stays chosen only when the computer can take it: suspend
// and hibernate are asked of the power control (logind's CanSuspend and CanHibernate) on a
// worker thread, so that the window never waits for the system bus; the answer comes back on
// the loop. A mode that is not allowed falls back to "Power Off Mode". A newer pick makes the
// answer to an older one void.
class PowerModeChoice {
  public:
    // `settled` gets the mode that stays chosen, on the loop. The questions run on `questions`,
    // which must outlive the choice together with `power` and `scheduler`.
    PowerModeChoice(PowerControl& power, Scheduler& scheduler, TaskRunner& questions,
                    std::function<void(int mode)> settled);
    ~PowerModeChoice();
    PowerModeChoice(const PowerModeChoice&) = delete;
    PowerModeChoice& operator=(const PowerModeChoice&) = delete;

    void Choose(int mode);

  private:
    void Settle(unsigned pick, int mode);

    PowerControl& m_power;
    Scheduler& m_scheduler;
    TaskRunner& m_questions;
    std::function<void(int)> m_settled;
    unsigned m_pick = 0;
    // Read on the loop only, where the choice also dies.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace qv
