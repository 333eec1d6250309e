/*
 * Network-caused lines pass the log budget before reaching the log. When an unlogged connection
 * must give way to a newcomer, the enrolled servers are searched for the one holding the oldest.
 */
#include "service/network_guard/network_guard.h"

namespace qv {

void NetworkGuard::Log(const std::string& key, LogLevel level, std::string_view text,
                       LogBudget::Kind kind, Clock::time_point now) {
    // Information lines without Debug are dropped before the budget, so they neither use it nor
    // count as held back.
    if (level == LogLevel::Info && !m_log.Debug())
        return;
    if (!m_budget.Admit(key, kind, now))
        return;
    level == LogLevel::Error ? m_log.Error(text) : m_log.Info(text);
}

void NetworkGuard::Tick(Clock::time_point now) {
    if (std::string summary = m_budget.Summary(now); !summary.empty())
        m_log.Error(summary);
}

void NetworkGuard::Enrol(GuardedConnections& server) {
    m_servers.push_back(&server);
}

void NetworkGuard::Withdraw(GuardedConnections& server) {
    std::erase(m_servers, &server);
}

void NetworkGuard::MakeRoom() {
    // The earliest opening time wins; servers with no unlogged connection are skipped, and nothing
    // is closed when none has one.
    GuardedConnections* holder = nullptr;
    std::optional<Clock::time_point> oldest;
    for (GuardedConnections* server : m_servers) {
        auto opened = server->OldestAnonymous();
        if (opened && (!oldest || *opened < *oldest)) {
            oldest = opened;
            holder = server;
        }
    }
    if (holder)
        holder->CloseOldestAnonymous();
}

}  // namespace qv
