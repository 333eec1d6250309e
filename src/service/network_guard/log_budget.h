#pragma once

#include "service/network_guard/bounded_records.h"

#include <chrono>
#include <string>

namespace qv {

// How many log lines the network may cause: so many a minute for each client address and so
// many for all of them together, so that no attack rotates the log away faster than that. A
// refused connection is written once a minute per address. What is held back is counted, and
// once the minute is over one line says how much, and of what.
class LogBudget {
  public:
    using Clock = std::chrono::steady_clock;
    using Duration = std::chrono::milliseconds;

    struct Policy {
        int linesPerAddress = 20;
        int linesInAll = 120;
        Duration window = std::chrono::minutes(1);
        size_t addresses = 4096;
    };

    enum class Kind { Other, FailedLogin, RefusedConnection };

    LogBudget() : LogBudget(Policy{}) {}
    explicit LogBudget(Policy policy) : m_policy(policy), m_records(policy.addresses) {}

    // Whether a line of this kind caused by `key` may be written; one that may not is counted.
    bool Admit(const std::string& key, Kind kind, Clock::time_point now);
    // The line that reports the lines held back in a window that is over, once; empty when
    // there is none to report yet.
    std::string Summary(Clock::time_point now);

  private:
    struct Record {
        Clock::time_point windowStart{};
        int lines = 0;
        bool refusalWritten = false;
        int heldBack = 0;
        Clock::time_point heldBackInWindow{};  // the global window its count belongs to
    };
    struct HeldBack {
        int lines = 0;
        int failedLogins = 0;
        int refusedConnections = 0;
        int addresses = 0;
        std::string loudest;
        int loudestLines = 0;
    };

    void StartWindowIfOver(Clock::time_point now);
    void Count(const std::string& key, Record& record, Kind kind);

    Policy m_policy;
    BoundedRecords<Record> m_records;
    Clock::time_point m_windowStart{};
    int m_lines = 0;
    HeldBack m_heldBack;  // in the window under way
    HeldBack m_toReport;  // of the windows over, until Summary reports them
};

}  // namespace qv
