/*
 * Per address, a record keeps failures, the last failure and whether a login is pending. One
 * window counts the failures of all addresses. Each Begin that is not refused must end in exactly
 * one of Failed, Succeeded or Abandoned, or the address stays blocked.
 */
#include "service/network_guard/login_throttle.h"

#include <algorithm>

namespace qv {

LoginThrottle::Record& LoginThrottle::Find(const std::string& key, Clock::time_point now) {
    Record& record = m_records.Find(key, now);
    // Old failures are forgotten lazily, on the next lookup after forgetFailuresAfter has passed
    // since the last one.
    if (record.failures > 0 && now - record.lastFailure >= m_policy.forgetFailuresAfter)
        record.failures = 0;
    return record;
}

LoginThrottle::Duration LoginThrottle::DelayFor(int failures) const {
    if (failures < m_policy.failuresBeforeDelay)
        return Duration{0};
    Duration delay = m_policy.firstDelay;
    // With the default settings, 5 failures wait 1 s, 6 wait 2 s, 7 wait 4 s, and 10 reach 32 s,
    // which is capped to 30 s. The loop stops at the cap, so large counts do not keep doubling.
    for (int i = m_policy.failuresBeforeDelay; i < failures && delay < m_policy.longestDelay; ++i)
        delay *= 2;
    return std::min(delay, m_policy.longestDelay);
}

LoginThrottle::Attempt LoginThrottle::Begin(const std::string& key, Clock::time_point now) {
    if (now - m_windowStart >= m_policy.window) {
        m_windowStart = now;
        m_failuresInWindow = 0;
    }
    Record& record = Find(key, now);
    // A refusal neither marks a login pending nor counts a failure.
    if (record.pending || m_failuresInWindow >= m_policy.failuresPerWindow)
        return {true, Duration{0}};
    record.pending = true;
    return {false, DelayFor(record.failures)};
}

bool LoginThrottle::Failed(const std::string& key, Clock::time_point now) {
    Record& record = Find(key, now);
    record.pending = false;
    ++record.failures;
    record.lastFailure = now;
    ++m_failuresInWindow;
    return record.failures >= m_policy.failuresBeforeClose;
}

void LoginThrottle::Succeeded(const std::string& key) {
    // Known is used instead of Find, so ending a login never makes a record or pushes another
    // address out.
    if (Record* record = m_records.Known(key)) {
        record->pending = false;
        record->failures = 0;
    }
}

void LoginThrottle::Abandoned(const std::string& key) {
    if (Record* record = m_records.Known(key))
        record->pending = false;
}

}  // namespace qv
