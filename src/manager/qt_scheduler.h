#pragma once

#include "platform/scheduler.h"
#include "platform/time_scale.h"

#include <QObject>
#include <chrono>

namespace qv {

// Scheduler on the Qt event loop of the thread that makes it (the manager's window thread).
// Delays are shortened by the time scale; Post may be called from any thread.
class QtScheduler final : public Scheduler {
  public:
    explicit QtScheduler(TimeScale scale);
    void After(std::chrono::milliseconds delay, std::function<void()> task) override;
    void Post(std::function<void()> task) override;
    std::chrono::steady_clock::time_point Now() const override;
    std::unique_ptr<LoopTimer> NewTimer() override;
    std::unique_ptr<LoopTimer> NewWireTimer() override;

  private:
    // The receiver of After's single-shot timers and of posts: their calls run on its thread and
    // are dropped with it.
    QObject m_context;
    TimeScale m_scale;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

}  // namespace qv
