/*
 * Counts beats and hands each joined tick timer the new count, the same count DueBeat's answers
 * are reckoned in. The one loop timer is armed again after a beat only while some joined tick
 * timer is enabled.
 */
#include "link/beat.h"

#include "link/tick_timer.h"

#include <algorithm>

namespace qv {

Beat::Beat(Scheduler& scheduler) : m_scheduler(scheduler), m_timer(scheduler.NewTimer()) {}

void Beat::AddLook(std::function<void()> look) {
    m_looks.push_back(std::move(look));
}

void Beat::Join(TickTimer* timer) {
    m_timers.push_back(timer);
}

void Beat::Leave(TickTimer* timer) {
    std::erase(m_timers, timer);
    Settle();
}

long long Beat::DueBeat(std::chrono::milliseconds period) {
    using std::chrono::milliseconds;
    milliseconds sinceLastBeat{0};
    if (!m_running) {
        m_running = true;
        m_lastBeat = m_scheduler.Now();
        m_timer->Arm(kPeriod, [this] { OnBeat(); });
    } else if (!m_beating) {
        // Inside a beat the count was just raised, so the time since it is taken as zero. Example:
        // 100 ms after beat n, a 1000 ms period gives n + (100 + 1000 + 249) / 250 = n + 5, the
        // beat 1150 ms away; n + 4 would come at 900 ms, too soon.
        sinceLastBeat = std::chrono::duration_cast<milliseconds>(m_scheduler.Now() - m_lastBeat);
    }
    // Rounded up: a period is never cut short.
    return m_count + (sinceLastBeat + period + kPeriod - milliseconds(1)) / kPeriod;
}

void Beat::Settle() {
    if (m_running && !m_beating && !Wanted()) {
        m_timer->Cancel();
        m_running = false;
    }
}

bool Beat::Wanted() const {
    return std::any_of(m_timers.begin(), m_timers.end(),
                       [](const TickTimer* timer) { return timer->Enabled(); });
}

void Beat::OnBeat() {
    ++m_count;
    m_lastBeat = m_scheduler.Now();
    m_beating = true;
    for (const auto& look : m_looks)
        look();
    // By index: a tick may enable or disable timers, never make or destroy one.
    for (size_t i = 0; i < m_timers.size(); ++i)
        m_timers[i]->OnBeat(m_count);
    m_beating = false;
    m_running = Wanted();
    if (m_running)
        m_timer->Arm(kPeriod, [this] { OnBeat(); });
}

}  // namespace qv
