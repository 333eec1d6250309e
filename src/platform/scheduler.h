#pragma once

#include <chrono>
#include <functional>

namespace qv {

// Runs deferred work on the owner's event loop (the service's asio loop, a test's fake loop).
// Core state machines use it for their waits so that nothing blocks the loop.
class Scheduler {
  public:
    virtual ~Scheduler() = default;
    // Calls `task` on the loop once `delay` has passed. The owner may shorten the delay by its
    // time scale; callers give the delays as the system defines them.
    virtual void After(std::chrono::milliseconds delay, std::function<void()> task) = 0;
    // Calls `task` on the loop as soon as possible. Safe to call from any thread: worker
    // threads hand their results back to the loop this way.
    virtual void Post(std::function<void()> task) = 0;
    // The time on the scheduler's own clock, which runs as fast as its delays are shortened:
    // a delay given to After has passed once Now has moved on by as much.
    virtual std::chrono::steady_clock::time_point Now() const = 0;
};

}  // namespace qv
