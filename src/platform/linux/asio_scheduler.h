/*
 * Declares a Scheduler that holds the io_context by reference, so the loop must outlive it; Now
 * measures from the start time taken at construction.
 */
#pragma once

#include "platform/scheduler.h"
#include "platform/time_scale.h"

#include <asio/io_context.hpp>
#include <chrono>

namespace qv {

// Scheduler on an asio loop (the service's).
class AsioScheduler final : public Scheduler {
  public:
    AsioScheduler(asio::io_context& io, TimeScale scale) : m_io(io), m_scale(scale) {}
    void After(std::chrono::milliseconds delay, std::function<void()> task) override;
    void Post(std::function<void()> task) override;
    std::chrono::steady_clock::time_point Now() const override;
    std::unique_ptr<LoopTimer> NewTimer() override;
    std::unique_ptr<LoopTimer> NewWireTimer() override;

  private:
    asio::io_context& m_io;
    TimeScale m_scale;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

}  // namespace qv
