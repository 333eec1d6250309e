#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace qv {

// Threads that run one task each. Finished ones are joined when the next one starts, the rest
// by JoinAll or when the object dies, so no thread outlives its owner.
class WorkerThreads {
  public:
    WorkerThreads() = default;
    ~WorkerThreads() { JoinAll(); }
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;

    // Runs `task` on a new thread. "" on success, else why no thread could be made.
    std::string Start(std::function<void()> task);
    // Waits for every task to finish.
    void JoinAll();

  private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };
    std::mutex m_mutex;
    std::list<Worker> m_workers;
};

}  // namespace qv
