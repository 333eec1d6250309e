#pragma once

#include "platform/scheduler.h"

#include <asio/io_context.hpp>
#include <chrono>

namespace qv {

// Shortens every timer period of the service N times (the --time-scale test option), so that
// countdowns of minutes run in seconds. Wall-clock time stamps are not affected.
class TimeScale {
  public:
    explicit TimeScale(int factor = 1) : m_factor(factor < 1 ? 1 : factor) {}
    int Factor() const { return m_factor; }
    std::chrono::microseconds operator()(std::chrono::microseconds period) const {
        return period / m_factor;
    }

  private:
    int m_factor;
};

// Scheduler on the service's asio loop.
class AsioScheduler final : public Scheduler {
  public:
    AsioScheduler(asio::io_context& io, TimeScale scale) : m_io(io), m_scale(scale) {}
    void After(std::chrono::milliseconds delay, std::function<void()> task) override;
    void Post(std::function<void()> task) override;
    std::chrono::steady_clock::time_point Now() const override;

  private:
    asio::io_context& m_io;
    TimeScale m_scale;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

}  // namespace qv
