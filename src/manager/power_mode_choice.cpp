#include "manager/power_mode_choice.h"

namespace qv {

PowerModeChoice::PowerModeChoice(PowerControl& power, Scheduler& scheduler, TaskRunner& questions,
                                 std::function<void(int mode)> settled)
    : m_power(power),
      m_scheduler(scheduler),
      m_questions(questions),
      m_settled(std::move(settled)) {}

PowerModeChoice::~PowerModeChoice() {
    *m_alive = false;
}

void PowerModeChoice::Choose(int mode) {
    unsigned pick = ++m_pick;
    if (mode != kSuspendMode && mode != kHibernateMode) {
        Settle(pick, kPowerOffMode);
        return;
    }
    // The question touches nothing of the choice, which may be gone before it is answered.
    auto ask = [&power = m_power, &scheduler = m_scheduler, this, pick, mode, alive = m_alive] {
        bool allowed = mode == kSuspendMode ? power.CanSuspend() : power.CanHibernate();
        scheduler.Post([this, pick, mode, allowed, alive] {
            if (*alive)
                Settle(pick, allowed ? mode : kPowerOffMode);
        });
    };
    // Without a thread to ask on, the mode counts as not allowed.
    if (!m_questions.Start(ask).empty())
        Settle(pick, kPowerOffMode);
}

void PowerModeChoice::Settle(unsigned pick, int mode) {
    if (pick == m_pick)
        m_settled(mode);
}

}  // namespace qv
