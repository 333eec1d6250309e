/*
 * Runs the Scheduler's tasks and timers on an asio loop, every delay first passed through the
 * TimeScale. After gives each one-shot task a steady timer of its own, Post queues a task for the
 * loop, and NewTimer hands out a rearmable LoopTimer; NewWireTimer builds the same timer with a
 * default-constructed TimeScale in place of the scheduler's.
 */
#include "platform/linux/asio_scheduler.h"

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <memory>

namespace qv {

namespace {

class AsioLoopTimer final : public LoopTimer {
  public:
    AsioLoopTimer(asio::io_context& io, TimeScale scale) : m_timer(io), m_scale(scale) {}

    void Arm(std::chrono::milliseconds delay, std::function<void()> fire) override {
        // Arm and Cancel both bump the generation, so the handler of an earlier wait that still
        // runs later sees a stale number and does not fire.
        unsigned generation = ++m_generation;
        m_timer.expires_after(m_scale(delay));
        m_timer.async_wait(
            [this, generation, fire = std::move(fire)](const std::error_code& error) {
                // A wait that was due as it was cancelled completes without an error.
                if (!error && generation == m_generation)
                    fire();
            });
    }
    void Cancel() override {
        ++m_generation;
        m_timer.cancel();
    }

  private:
    asio::steady_timer m_timer;
    TimeScale m_scale;
    unsigned m_generation = 0;
};

}  // namespace

void AsioScheduler::After(std::chrono::milliseconds delay, std::function<void()> task) {
    // The handler holds the shared timer, keeping it alive until its wait completes; a wait that
    // ends with an error skips the task.
    auto timer = std::make_shared<asio::steady_timer>(m_io, m_scale(delay));
    timer->async_wait([timer, task = std::move(task)](const std::error_code& error) {
        if (!error)
            task();
    });
}

void AsioScheduler::Post(std::function<void()> task) {
    asio::post(m_io, std::move(task));
}

std::unique_ptr<LoopTimer> AsioScheduler::NewTimer() {
    return std::make_unique<AsioLoopTimer>(m_io, m_scale);
}

std::unique_ptr<LoopTimer> AsioScheduler::NewWireTimer() {
    return std::make_unique<AsioLoopTimer>(m_io, TimeScale());
}

std::chrono::steady_clock::time_point AsioScheduler::Now() const {
    // Real time since the start, stretched by the factor by which the delays are shortened.
    return m_start + (std::chrono::steady_clock::now() - m_start) * m_scale.Factor();
}

}  // namespace qv
