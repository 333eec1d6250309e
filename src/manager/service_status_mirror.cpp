/*
 * Mirrors the countdown the service publishes: each Tick reads and decodes the board's published
 * status and passes its seconds to ShowSeconds, which turns the change from the last value into
 * start, tick and stop calls.
 */
#include "manager/service_status_mirror.h"

#include "platform/published_status.h"
#include "shared/status_snapshot.h"

namespace qv {

void ServiceStatusMirror::Tick() {
    std::string error;
    std::optional<PublishedStatus> published =
        ReadPublishedStatus(StatusObjectName(m_boardName), m_boardName, error);
    std::optional<StatusSnapshot> status =
        published ? DecodeStatusSnapshot(published->text) : std::nullopt;
    // No service, or none to trust: nothing of its countdown shows.
    ShowSeconds(status ? status->countdownSeconds : 0);
    if (status && !status->info.empty())
        m_description = status->info;
}

void ServiceStatusMirror::Forget() {
    ShowSeconds(0);
}

void ServiceStatusMirror::ShowSeconds(int seconds) {
    const int before = m_seconds;
    m_seconds = seconds;
    if (!m_display)
        return;
    // For example, 0 then 90 gives CountdownStarted and CountdownTicked; 90 then 0 gives only
    // CountdownStopped.
    if (seconds > 0 && before == 0)
        m_display->CountdownStarted();
    if (seconds > 0 && seconds != before)
        m_display->CountdownTicked(seconds * ShutdownSequence::kTicksPerMinute / 60);
    if (seconds == 0 && before > 0)
        m_display->CountdownStopped();
}

}  // namespace qv
