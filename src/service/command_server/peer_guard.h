#pragma once

#include <chrono>
#include <string>
#include <unordered_map>

namespace qv {

// What the command server remembers of each client address, across its connections: the failed
// logins, which slow down and end password guessing, and the log lines written on its behalf,
// so that no peer can flood the log until its rotation wipes the record of an attack.
class PeerGuard {
  public:
    using Clock = std::chrono::steady_clock;
    using Duration = std::chrono::milliseconds;

    struct Policy {
        int logLinesPerWindow = 20;
        Duration logWindow = std::chrono::minutes(1);
        // From this many failures on, the address's logins are answered after a delay that
        // starts at `firstDelay` and doubles with every further failure up to `longestDelay`.
        int failuresBeforeDelay = 5;
        int failuresBeforeClose = 10;
        Duration firstDelay = std::chrono::seconds(1);
        Duration longestDelay = std::chrono::seconds(30);
        // An address without a failure for this long starts afresh.
        Duration forgetFailuresAfter = std::chrono::minutes(15);
        // Addresses remembered at most; the ones seen longest ago go first.
        size_t addresses = 4096;
    };

    enum class LogAdmission {
        Write,    // within the address's budget
        Summary,  // the first line over it: write one line saying that lines are held back
        Drop,     // over the budget until the window ends
    };

    PeerGuard() = default;
    explicit PeerGuard(Policy policy) : m_policy(policy) {}

    LogAdmission AdmitLogLine(const std::string& address, Clock::time_point now);
    // The delay before a LOGIN from the address is answered.
    Duration LoginDelay(const std::string& address, Clock::time_point now);
    // Counts a failed login; true when the connection is to be closed after the answer.
    bool LoginFailed(const std::string& address, Clock::time_point now);
    void LoginSucceeded(const std::string& address);

  private:
    struct Record {
        int failures = 0;
        Clock::time_point lastFailure{};
        Clock::time_point windowStart{};
        int linesInWindow = 0;
        Clock::time_point lastSeen{};
    };

    Record& Find(const std::string& address, Clock::time_point now);
    Duration DelayFor(int failures) const;

    Policy m_policy;
    std::unordered_map<std::string, Record> m_records;
};

}  // namespace qv
