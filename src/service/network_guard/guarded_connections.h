#pragma once

#include <chrono>
#include <optional>

namespace qv {

// The open connections of one network server, as the guard sees them when a connection that
// has not logged in must give way to a newcomer on any of the servers that share the slots.
class GuardedConnections {
  public:
    using Clock = std::chrono::steady_clock;

    // When the connection that has waited longest without logging in opened; nothing when
    // every connection has logged in.
    virtual std::optional<Clock::time_point> OldestAnonymous() const = 0;
    // Closes that connection.
    virtual void CloseOldestAnonymous() = 0;

  protected:
    ~GuardedConnections() = default;
};

}  // namespace qv
