#pragma once

#include "platform/log_sink.h"
#include "service/network_guard/connection_slots.h"
#include "service/network_guard/guarded_connections.h"
#include "service/network_guard/log_budget.h"
#include "service/network_guard/login_throttle.h"

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The limits that every network server of the service shares, so that a client address has one
// budget whichever server it talks to: the connection slots, the login throttle and the log
// lines written on the network's behalf.
class NetworkGuard {
  public:
    using Clock = std::chrono::steady_clock;

    struct Policy {
        ConnectionSlots::Policy slots;
        LoginThrottle::Policy logins;
        LogBudget::Policy log;
    };

    NetworkGuard(LogSink& log, Policy policy)
        : m_log(log), m_slots(policy.slots), m_logins(policy.logins), m_budget(policy.log) {}

    ConnectionSlots& Slots() { return m_slots; }
    LoginThrottle& Logins() { return m_logins; }

    // Writes a line caused by the client at `key`, within the budgets; an information line
    // only with "Debug" on.
    void Log(const std::string& key, LogLevel level, std::string_view text,
             LogBudget::Kind kind = LogBudget::Kind::Other, Clock::time_point now = Clock::now());
    // Once a second: the line about what was held back in a minute that is over.
    void Tick(Clock::time_point now = Clock::now());

    // The servers whose connections share the slots enrol while they exist, so that a newcomer
    // admitted in place of the oldest connection without a login finds it on any of them.
    void Enrol(GuardedConnections& server);
    void Withdraw(GuardedConnections& server);
    // Closes the connection that has waited longest without logging in, whichever server holds
    // it.
    void MakeRoom();

  private:
    LogSink& m_log;
    ConnectionSlots m_slots;
    LoginThrottle m_logins;
    LogBudget m_budget;
    std::vector<GuardedConnections*> m_servers;
};

}  // namespace qv
