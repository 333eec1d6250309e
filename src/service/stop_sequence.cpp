/*
 * Stops the service as a chain of scheduled callbacks. It checks every 10 ms until no tick is
 * under way and then runs stopWork once. After that it checks every 100 ms until the senders are
 * idle or kStopGrace has passed, and calls `stopped` once.
 */
#include "service/stop_sequence.h"

namespace qv {

using namespace std::chrono_literals;

void StopSequence::Run(std::function<void()> stopped) {
    WaitForIdle(std::move(stopped));
}

void StopSequence::WaitForIdle(std::function<void()> stopped) {
    if (m_steps.tickUnderWay()) {
        m_scheduler.After(10ms, [this, stopped = std::move(stopped)]() mutable {
            WaitForIdle(std::move(stopped));
        });
        return;
    }
    // Work stops only between ticks, so no tick is cut off midway. The grace period counts from
    // this point.
    m_steps.stopWork();
    WaitForSenders(m_scheduler.Now() + kStopGrace, std::move(stopped));
}

void StopSequence::WaitForSenders(std::chrono::steady_clock::time_point deadline,
                                  std::function<void()> stopped) {
    // Once the deadline passes, `stopped` is called even while senders are still busy.
    if (!m_steps.sendersBusy() || m_scheduler.Now() >= deadline) {
        stopped();
        return;
    }
    m_scheduler.After(100ms, [this, deadline, stopped = std::move(stopped)]() mutable {
        WaitForSenders(deadline, std::move(stopped));
    });
}

}  // namespace qv
