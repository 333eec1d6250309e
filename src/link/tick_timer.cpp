#include "link/tick_timer.h"

namespace qv {

TickTimer::TickTimer(Scheduler& scheduler, Tick tick)
    : m_timer(scheduler.NewTimer()), m_tick(std::move(tick)) {}

void TickTimer::SetPeriod(std::chrono::milliseconds period) {
    if (period == m_period)
        return;
    m_period = period;
    if (m_armed)
        Arm();
}

void TickTimer::Enable() {
    m_enabled = true;
    if (Armable() && !m_armed)
        Arm();
}

void TickTimer::Disable() {
    m_enabled = false;
    Disarm();
}

void TickTimer::Hold() {
    ++m_holds;
    Disarm();
}

void TickTimer::Release() {
    if (m_holds > 0)
        --m_holds;
    if (Armable() && !m_armed)
        Arm();
}

void TickTimer::Arm() {
    m_armed = true;
    m_timer->Arm(m_period, [this] { Fire(); });
}

void TickTimer::Disarm() {
    m_armed = false;
    m_timer->Cancel();
}

void TickTimer::Fire() {
    m_armed = false;
    m_inTick = true;
    m_tick([this] {
        m_inTick = false;
        if (Armable() && !m_armed)
            Arm();
    });
}

}  // namespace qv
