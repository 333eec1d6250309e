/*
 * Wraps one asio timer that fires once per arming and is armed again only after its tick reports
 * done, so ticks of one timer never overlap. Enable and Disable, together with counted Hold and
 * Release, take it off the loop or let it be armed again. A generation counter, raised on every
 * cancel and arm, makes a wait left over from an earlier arming do nothing when it completes.
 */
#include "service/service_timer.h"

namespace qv {

ServiceTimer::ServiceTimer(asio::io_context& io, TimeScale scale, Tick tick)
    : m_timer(io), m_scale(scale), m_tick(std::move(tick)) {}

// An unchanged period does nothing. A changed one restarts an armed wait, counting the new period
// from now.
void ServiceTimer::SetPeriod(std::chrono::milliseconds period) {
    if (period == m_period)
        return;
    m_period = period;
    if (m_armed)
        Arm();
}

void ServiceTimer::Enable() {
    m_enabled = true;
    if (Armable() && !m_armed)
        Arm();
}

void ServiceTimer::Disable() {
    m_enabled = false;
    m_armed = false;
    ++m_generation;
    m_timer.cancel();
}

// Holds are counted, so each Hold needs its own Release before Release arms again. Release at zero
// holds does not underflow.
void ServiceTimer::Hold() {
    ++m_holds;
    m_armed = false;
    ++m_generation;
    m_timer.cancel();
}

void ServiceTimer::Release() {
    if (m_holds > 0)
        --m_holds;
    if (Armable() && !m_armed)
        Arm();
}

void ServiceTimer::Arm() {
    m_armed = true;
    // The callback keeps this generation. A later cancel or Arm raises m_generation, so a stale
    // completion is ignored even when it carries no error.
    unsigned generation = ++m_generation;
    m_timer.expires_after(m_scale(m_period));
    m_timer.async_wait([this, generation](const std::error_code& error) {
        if (!error && generation == m_generation)
            Fire();
    });
}

void ServiceTimer::Fire() {
    m_armed = false;
    m_inTick = true;
    // Arming waits for the tick to call done, so the period runs from the end of one tick to the
    // start of the next.
    m_tick([this] {
        m_inTick = false;
        if (Armable() && !m_armed)
            Arm();
    });
}

}  // namespace qv
