#pragma once

#include "platform/worker_threads.h"

#include <functional>
#include <string>
#include <vector>

namespace qv::test {

// Keeps the tasks it is given until the test runs them, on the test's own thread; or refuses
// them as a system without threads to spare would.
class FakeTaskRunner final : public TaskRunner {
  public:
    std::string Start(std::function<void()> task) override {
        if (!refusal.empty())
            return refusal;
        m_tasks.push_back(std::move(task));
        return {};
    }

    // Runs the waiting tasks, oldest first; how many ran.
    size_t RunAll() {
        std::vector<std::function<void()>> tasks;
        tasks.swap(m_tasks);
        for (auto& task : tasks)
            task();
        return tasks.size();
    }

    // The reason Start gives; empty: tasks are taken.
    std::string refusal;

  private:
    std::vector<std::function<void()>> m_tasks;
};

}  // namespace qv::test
