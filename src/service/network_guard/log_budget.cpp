/*
 * Lines are budgeted per address window and per global window. Admit decides and, through Count,
 * tallies what it refuses; StartWindowIfOver moves the ended window's tally into m_toReport, which
 * Summary turns into one line and then clears.
 */
#include "service/network_guard/log_budget.h"

namespace qv {

void LogBudget::StartWindowIfOver(Clock::time_point now) {
    if (now - m_windowStart < m_policy.window)
        return;
    // Windows not yet reported add up, so that nothing held back goes uncounted.
    HeldBack& to = m_toReport;
    to.lines += m_heldBack.lines;
    to.failedLogins += m_heldBack.failedLogins;
    to.refusedConnections += m_heldBack.refusedConnections;
    to.addresses += m_heldBack.addresses;
    // The loudest address across unreported windows is the one that held back most within a single
    // window, not a sum over windows.
    if (m_heldBack.loudestLines > to.loudestLines) {
        to.loudestLines = m_heldBack.loudestLines;
        to.loudest = m_heldBack.loudest;
    }
    m_heldBack = {};
    m_windowStart = now;
    m_lines = 0;
}

bool LogBudget::Admit(const std::string& key, Kind kind, Clock::time_point now) {
    StartWindowIfOver(now);
    Record& record = m_records.Find(key, now);
    // Each address runs its own window, begun at its first line after its last window ran out,
    // apart from the global one.
    if (now - record.windowStart >= m_policy.window) {
        record.windowStart = now;
        record.lines = 0;
        record.refusalWritten = false;
    }
    bool admitted = m_lines < m_policy.linesInAll && record.lines < m_policy.linesPerAddress;
    // A refused connection is written at most once per address window, even while the line budgets
    // still have room.
    if (kind == Kind::RefusedConnection && record.refusalWritten)
        admitted = false;
    if (!admitted) {
        Count(key, record, kind);
        return false;
    }
    ++m_lines;
    ++record.lines;
    if (kind == Kind::RefusedConnection)
        record.refusalWritten = true;
    return true;
}

void LogBudget::Count(const std::string& key, Record& record, Kind kind) {
    // An address adds one to the count of addresses once per global window. For example, three
    // lines held back from one address in one window add 1 address and 3 lines.
    if (record.heldBackInWindow != m_windowStart || record.heldBack == 0) {
        record.heldBackInWindow = m_windowStart;
        record.heldBack = 0;
        ++m_heldBack.addresses;
    }
    ++record.heldBack;
    ++m_heldBack.lines;
    m_heldBack.failedLogins += kind == Kind::FailedLogin;
    m_heldBack.refusedConnections += kind == Kind::RefusedConnection;
    if (record.heldBack > m_heldBack.loudestLines) {
        m_heldBack.loudestLines = record.heldBack;
        m_heldBack.loudest = key;
    }
}

std::string LogBudget::Summary(Clock::time_point now) {
    StartWindowIfOver(now);
    // Lines held back in the window still under way are reported only by a call made after that
    // window ends.
    if (m_toReport.lines == 0)
        return {};
    const HeldBack& held = m_toReport;
    std::string line = "Error CMDServer: " + std::to_string(held.lines) +
                       " log lines caused by the network were held back (" +
                       std::to_string(held.failedLogins) + " failed logins, " +
                       std::to_string(held.refusedConnections) + " refused connections) from " +
                       std::to_string(held.addresses) + " addresses, most from " + held.loudest +
                       " (" + std::to_string(held.loudestLines) + ")";
    m_toReport = {};
    return line;
}

}  // namespace qv
