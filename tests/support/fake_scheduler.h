#pragma once

#include "platform/scheduler.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace qv::test {

// A scheduler on a fake clock: nothing runs until the test advances time or runs the posts.
class FakeScheduler final : public Scheduler {
  public:
    void After(std::chrono::milliseconds delay, std::function<void()> task) override {
        std::lock_guard lock(m_mutex);
        m_timers.emplace(m_now + delay, std::move(task));
    }
    void Post(std::function<void()> task) override {
        std::lock_guard lock(m_mutex);
        m_posts.push_back(std::move(task));
    }
    std::chrono::steady_clock::time_point Now() const override {
        std::lock_guard lock(m_mutex);
        return std::chrono::steady_clock::time_point(m_now);
    }

    // Runs the posted tasks (also those they post).
    void RunPosts() {
        for (;;) {
            std::vector<std::function<void()>> posts;
            {
                std::lock_guard lock(m_mutex);
                posts.swap(m_posts);
            }
            if (posts.empty())
                return;
            for (auto& task : posts)
                task();
        }
    }

    // Moves the clock forward, running every timer that falls due on the way, in time order.
    void Advance(std::chrono::milliseconds step) {
        auto end = m_now + step;
        for (;;) {
            RunPosts();
            std::function<void()> task;
            {
                std::lock_guard lock(m_mutex);
                auto first = m_timers.begin();
                if (first == m_timers.end() || first->first > end)
                    break;
                m_now = first->first;
                task = std::move(first->second);
                m_timers.erase(first);
            }
            task();
        }
        m_now = end;
        RunPosts();
    }

    std::unique_ptr<LoopTimer> NewTimer() override { return std::make_unique<Timer>(*this); }
    // The fake clock knows no time scale.
    std::unique_ptr<LoopTimer> NewWireTimer() override { return NewTimer(); }

    size_t PendingTimers() const {
        std::lock_guard lock(m_mutex);
        return m_timers.size();
    }

  private:
    // Arms by After; a cancelled or re-armed call finds its generation gone and does nothing.
    class Timer final : public LoopTimer {
      public:
        explicit Timer(FakeScheduler& owner) : m_owner(owner) {}
        void Arm(std::chrono::milliseconds delay, std::function<void()> fire) override {
            m_owner.After(delay, [generation = ++*m_generation, current = m_generation,
                                  fire = std::move(fire)] {
                if (generation == *current)
                    fire();
            });
        }
        void Cancel() override { ++*m_generation; }

      private:
        FakeScheduler& m_owner;
        std::shared_ptr<unsigned> m_generation = std::make_shared<unsigned>(0);
    };

    mutable std::mutex m_mutex;
    std::chrono::milliseconds m_now{0};
    std::multimap<std::chrono::milliseconds, std::function<void()>> m_timers;
    std::vector<std::function<void()>> m_posts;
};

}  // namespace qv::test
