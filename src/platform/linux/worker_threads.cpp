/*
 * Starts each task on a thread of its own and keeps the threads in a list so they can be joined
 * later. Each thread sets a shared flag once its task returns. The next Start joins the threads
 * that have finished, and JoinAll joins the rest.
 */
#include "platform/worker_threads.h"

#include <system_error>

namespace qv {

std::string WorkerThreads::Start(std::function<void()> task) {
    std::list<Worker> finished;
    std::lock_guard lock(m_mutex);
    for (auto it = m_workers.begin(); it != m_workers.end();) {
        auto next = std::next(it);
        if (it->finished->load())
            finished.splice(finished.end(), m_workers, it);
        it = next;
    }
    for (auto& worker : finished)
        worker.thread.join();
    auto flag = std::make_shared<std::atomic<bool>>(false);
    try {
        m_workers.push_back({std::thread([task = std::move(task), flag] {
                                 task();
                                 flag->store(true);
                             }),
                             flag});
    } catch (const std::system_error& error) {
        return error.what();
    }
    return {};
}

void WorkerThreads::JoinAll() {
    std::list<Worker> workers;
    {
        std::lock_guard lock(m_mutex);
        // The joins run after the lock is released, so a running task can still call Start;
        // threads started that way are not joined by this call.
        workers.swap(m_workers);
    }
    for (auto& worker : workers)
        worker.thread.join();
}

}  // namespace qv
