#pragma once

#include "platform/child_process.h"
#include "platform/scheduler.h"
#include "platform/worker_threads.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qv {

// Runs programs in the background for a caller on an event loop: each program is watched by a
// thread of its own, and its end is reported through Scheduler::Post, so the callback runs on
// the caller's loop and the loop never waits for a program.
class ProcessRunner {
  public:
    using Done = std::function<void(const ProcessEnd& end)>;

    explicit ProcessRunner(Scheduler& scheduler) : m_scheduler(scheduler) {}
    // Programs still running are stopped (their groups get SIGTERM, then SIGKILL after the
    // grace) and reaped; this may take up to kStopGrace. Their callbacks are never called, nor
    // are callbacks already posted but not yet run.
    ~ProcessRunner();
    ProcessRunner(const ProcessRunner&) = delete;
    ProcessRunner& operator=(const ProcessRunner&) = delete;

    // Starts `argv`. When `limit` (zero = no limit) passes before the program ends, its process
    // group is stopped and `done` gets an end with timedOut set. Returns "" when the program
    // started, else the system's reason (e.g. "No such file or directory"); `done` is then
    // never called.
    std::string Run(const std::vector<std::string>& argv, std::chrono::milliseconds limit,
                    Done done, const ChildOptions& options = {});

  private:
    void Watch(const std::shared_ptr<ChildProcess>& child, std::chrono::milliseconds limit,
               const Done& done);

    Scheduler& m_scheduler;
    std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);
    std::mutex m_mutex;
    std::list<std::shared_ptr<ChildProcess>> m_running;
    WorkerThreads m_threads;  // last: its threads use the members above
};

}  // namespace qv
