/*
 * Runs child programs, each watched on its own worker thread, and hands each program's end to its
 * Done callback through the scheduler. m_running, guarded by m_mutex, holds every child still
 * being watched, so the destructor can interrupt them. The shared alive flag is cleared first, so
 * any end posted after destruction is dropped.
 */
#include "platform/process_runner.h"

namespace qv {

ProcessRunner::~ProcessRunner() {
    m_alive->store(false);
    {
        std::lock_guard lock(m_mutex);
        for (const auto& child : m_running)
            child->Interrupt();
    }
    m_threads.JoinAll();
}

std::string ProcessRunner::Run(const std::vector<std::string>& argv,
                               std::chrono::milliseconds limit, Done done,
                               const ChildOptions& options) {
    auto child = std::make_shared<ChildProcess>(argv, options);
    if (!child->Started())
        return child->Error();
    {
        std::lock_guard lock(m_mutex);
        m_running.push_back(child);
    }
    auto error = m_threads.Start(
        [this, child, limit, done = std::move(done)] { Watch(child, limit, done); });
    if (!error.empty()) {
        std::lock_guard lock(m_mutex);
        m_running.remove(child);  // the last owner: it kills and reaps the program
    }
    return error;
}

void ProcessRunner::Watch(const std::shared_ptr<ChildProcess>& child,
                          std::chrono::milliseconds limit, const Done& done) {
    // A limit of zero or less means no time limit.
    auto status = child->Wait(limit.count() > 0 ? limit : kNoTimeLimit);
    // A program that timed out or was interrupted is stopped, with a grace period, before its end
    // is read.
    if (status != WaitStatus::Ended)
        child->Stop(kStopGrace);
    ProcessEnd end = child->End();
    end.timedOut = status == WaitStatus::TimedOut;
    {
        std::lock_guard lock(m_mutex);
        m_running.remove(child);
    }
    // Interrupt is called by the destructor, whose callbacks would be dropped anyway, so nothing
    // is posted.
    if (status == WaitStatus::Interrupted)
        return;
    m_scheduler.Post([alive = m_alive, done, end] {
        if (alive->load())
            done(end);
    });
}

}  // namespace qv
