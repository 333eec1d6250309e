#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace qv {

// Runs tasks away from the caller's loop; tests replace it with a fake that runs them on demand.
class TaskRunner {
  public:
    virtual ~TaskRunner() = default;
    // Runs `task` in the background. "" on success, else why it cannot run.
    virtual std::string Start(std::function<void()> task) = 0;
};

// Threads that run one task each. Finished ones are joined when the next one starts, the rest
// by JoinAll or when the object dies, so no thread outlives its owner.
class WorkerThreads final : public TaskRunner {
  public:
    WorkerThreads() = default;
    ~WorkerThreads() override { JoinAll(); }
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;

    // Runs `task` on a new thread. "" on success, else why no thread could be made.
    std::string Start(std::function<void()> task) override;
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
