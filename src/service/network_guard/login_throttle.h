#pragma once

#include "service/network_guard/bounded_records.h"

#include <chrono>
#include <string>

namespace qv {

// Slows password guessing down, by client address (an IPv6 /64) and in all: an address has one
// login under way at a time, waits longer after each failure from the fifth on and is cut off
// from the tenth; and once the failures of all addresses together pass a budget in a minute,
// no further password is tried until the minute is over.
class LoginThrottle {
  public:
    using Clock = std::chrono::steady_clock;
    using Duration = std::chrono::milliseconds;

    struct Policy {
        int failuresBeforeDelay = 5;
        int failuresBeforeClose = 10;
        Duration firstDelay = std::chrono::seconds(1);
        Duration longestDelay = std::chrono::seconds(30);
        // An address without a failure for this long starts afresh.
        Duration forgetFailuresAfter = std::chrono::minutes(15);
        // Failed logins of all addresses together in one window.
        int failuresPerWindow = 60;
        Duration window = std::chrono::minutes(1);
        size_t addresses = 4096;
    };

    struct Attempt {
        // The password is not to be tried: another login of the address is under way, or the
        // budget of failures is spent. The answer is a refusal.
        bool refused = false;
        // How long to wait before trying the password.
        Duration delay{0};
    };

    LoginThrottle() : LoginThrottle(Policy{}) {}
    explicit LoginThrottle(Policy policy) : m_policy(policy), m_records(policy.addresses) {}

    // Starts a login from `key`; unless refused it stays under way until one of the three
    // calls below ends it.
    Attempt Begin(const std::string& key, Clock::time_point now);
    // True when the connection is to be closed after its answer.
    bool Failed(const std::string& key, Clock::time_point now);
    void Succeeded(const std::string& key);
    // The connection ended while its login waited.
    void Abandoned(const std::string& key);

  private:
    struct Record {
        int failures = 0;
        Clock::time_point lastFailure{};
        bool pending = false;
    };

    Record& Find(const std::string& key, Clock::time_point now);
    Duration DelayFor(int failures) const;

    Policy m_policy;
    BoundedRecords<Record> m_records;
    Clock::time_point m_windowStart{};
    int m_failuresInWindow = 0;
};

}  // namespace qv
