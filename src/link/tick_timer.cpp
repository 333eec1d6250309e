/*
 * Runs the tick either at a due beat number, checked on each beat, or from its own loop timer when
 * the period is shorter than a beat. Fire always disarms first, and the done callback re-arms only
 * when the timer is enabled, idle and unheld.
 */
#include "link/tick_timer.h"

namespace qv {

TickTimer::TickTimer(Beat& beat, Tick tick) : m_beat(beat), m_tick(std::move(tick)) {
    m_beat.Join(this);
}

TickTimer::~TickTimer() {
    m_enabled = false;
    Disarm();
    m_beat.Leave(this);
}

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
    m_beat.Settle();
}

void TickTimer::Hold() {
    ++m_holds;
    Disarm();
}

void TickTimer::Release() {
    // Extra releases do not take the count below zero.
    if (m_holds > 0)
        --m_holds;
    if (Armable() && !m_armed)
        Arm();
}

void TickTimer::Arm() {
    Disarm();
    m_armed = true;
    // The loop timer is made once and reused; longer periods only record the due beat.
    if (m_period < Beat::kPeriod) {
        if (!m_offBeat)
            m_offBeat = m_beat.NewTimer();
        m_offBeat->Arm(m_period, [this] { Fire(); });
        return;
    }
    m_dueBeat = m_beat.DueBeat(m_period);
}

void TickTimer::Disarm() {
    m_armed = false;
    m_dueBeat.reset();
    if (m_offBeat)
        m_offBeat->Cancel();
}

void TickTimer::OnBeat(long long beat) {
    if (m_dueBeat && beat >= *m_dueBeat)
        Fire();
}

void TickTimer::Fire() {
    Disarm();
    m_inTick = true;
    m_tick([this] {
        m_inTick = false;
        if (Armable() && !m_armed)
            Arm();
    });
}

}  // namespace qv
