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
};

}  // namespace qv
