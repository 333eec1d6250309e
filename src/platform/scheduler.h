#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace qv {

// One timer of the owner's loop, armed again and again: arming it anew or cancelling it drops
// the call it was armed with, which then never runs.
class LoopTimer {
  public:
    virtual ~LoopTimer() = default;
    // Calls `fire` on the loop once `delay` has passed (shortened like Scheduler::After).
    virtual void Arm(std::chrono::milliseconds delay, std::function<void()> fire) = 0;
    virtual void Cancel() = 0;
};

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
    // A timer of the loop, for periodic work that is held and re-armed.
    virtual std::unique_ptr<LoopTimer> NewTimer() = 0;
    // A timer whose delays are never shortened: for waits paced by a device on a line, which
    // the time scale does not speed up.
    virtual std::unique_ptr<LoopTimer> NewWireTimer() = 0;
};

}  // namespace qv
