#include "manager/power_mode_choice.h"

namespace qv {

PowerModeChoice::PowerModeChoice(PowerControl& power, Scheduler& scheduler,
                                 std::function<void(int mode)> settled)
    : m_power(power), m_scheduler(scheduler), m_settled(std::move(settled)) {}

PowerModeChoice::~PowerModeChoice() {
    m_alive->store(false);
    m_threads.JoinAll();
}

void PowerModeChoice::Choose(int mode) {
    unsigned pick = ++m_pick;
    if (mode != kSuspendMode && mode != kHibernateMode) {
        Settle(pick, kPowerOffMode);
        return;
    }
    auto ask = [this, pick, mode, alive = m_alive] {
        bool allowed = mode == kSuspendMode ? m_power.CanSuspend() : m_power.CanHibernate();
        m_scheduler.Post([this, pick, mode, allowed, alive] {
            if (alive->load())
                Settle(pick, allowed ? mode : kPowerOffMode);
        });
    };
    // Without a thread to ask on, the mode counts as not allowed.
    if (!m_threads.Start(ask).empty())
        Settle(pick, kPowerOffMode);
}

void PowerModeChoice::Settle(unsigned pick, int mode) {
    if (pick == m_pick)
        m_settled(mode);
}

}  // namespace qv
