#pragma once

#include "platform/scheduler.h"

#include <functional>
#include <memory>
#include <string>

namespace qv {

// What tells a desktop program that its session or the computer ends.
struct SessionEndSources {
    bool terminationSignals = true;  // SIGTERM and SIGINT to this process
    bool logindShutdown = false;     // logind's PrepareForShutdown(true) on the system bus
};

struct SessionEndCalls {
    // The session ends; `reason` is "SIGTERM", "SIGINT" or "PrepareForShutdown".
    std::function<void(const std::string& reason)> ending;
    // The bus is watched from now on (logind's signal reaches the watch).
    std::function<void()> watching;
    // The bus could not be watched; the signals still are.
    std::function<void(const std::string& error)> failed;
};

// Watches for the end of the session without blocking the owner's loop: a thread of its own
// waits for the signals and the bus, and the calls run on the loop (Scheduler::Post). While it
// lives, the termination signals no longer end the process by themselves; the previous
// handlers come back when it dies. One watch at a time per process.
class SessionEndWatch {
  public:
    virtual ~SessionEndWatch() = default;
};

std::unique_ptr<SessionEndWatch> WatchSessionEnd(Scheduler& scheduler, SessionEndSources sources,
                                                 SessionEndCalls calls);

}  // namespace qv
