/*
 * Tracks failed logins and logged lines per peer address, in a map capped at m_policy.addresses
 * records. Every public call except LoginSucceeded goes through Find, which creates the record,
 * refreshes lastSeen and forgets old failures.
 */
#include "service/command_server/peer_guard.h"

#include <algorithm>

namespace qv {

PeerGuard::Record& PeerGuard::Find(const std::string& address, Clock::time_point now) {
    auto found = m_records.find(address);
    if (found == m_records.end()) {
        // When the map is full, the least recently seen address is evicted, found by a linear
        // scan.
        if (m_records.size() >= m_policy.addresses) {
            auto oldest = std::min_element(
                m_records.begin(), m_records.end(),
                [](const auto& a, const auto& b) { return a.second.lastSeen < b.second.lastSeen; });
            m_records.erase(oldest);
        }
        found = m_records.emplace(address, Record{}).first;
        found->second.windowStart = now;
    }
    Record& record = found->second;
    record.lastSeen = now;
    // Failures are cleared on the next lookup once forgetFailuresAfter has passed since the last
    // one.
    if (record.failures > 0 && now - record.lastFailure >= m_policy.forgetFailuresAfter)
        record.failures = 0;
    return record;
}

PeerGuard::LogAdmission PeerGuard::AdmitLogLine(const std::string& address, Clock::time_point now) {
    Record& record = Find(address, now);
    if (now - record.windowStart >= m_policy.logWindow) {
        record.windowStart = now;
        record.linesInWindow = 0;
    }
    ++record.linesInWindow;
    if (record.linesInWindow <= m_policy.logLinesPerWindow)
        return LogAdmission::Write;
    // With 10 lines per window, the 11th line gets Summary and the 12th onward gets Drop, until
    // the window restarts.
    return record.linesInWindow == m_policy.logLinesPerWindow + 1 ? LogAdmission::Summary
                                                                  : LogAdmission::Drop;
}

PeerGuard::Duration PeerGuard::DelayFor(int failures) const {
    if (failures < m_policy.failuresBeforeDelay)
        return Duration{0};
    Duration delay = m_policy.firstDelay;
    // With failuresBeforeDelay 3, firstDelay 1 s and longestDelay 30 s: 2 failures give 0, 3 give
    // 1 s and 5 give 4 s, and the result never exceeds 30 s.
    for (int i = m_policy.failuresBeforeDelay; i < failures && delay < m_policy.longestDelay; ++i)
        delay *= 2;
    return std::min(delay, m_policy.longestDelay);
}

PeerGuard::Duration PeerGuard::LoginDelay(const std::string& address, Clock::time_point now) {
    return DelayFor(Find(address, now).failures);
}

bool PeerGuard::LoginFailed(const std::string& address, Clock::time_point now) {
    Record& record = Find(address, now);
    ++record.failures;
    record.lastFailure = now;
    return record.failures >= m_policy.failuresBeforeClose;
}

// Uses find rather than Find, so an unknown address gets no record and lastSeen is left unchanged.
void PeerGuard::LoginSucceeded(const std::string& address) {
    if (auto found = m_records.find(address); found != m_records.end())
        found->second.failures = 0;
}

}  // namespace qv
