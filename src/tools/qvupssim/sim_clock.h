#pragma once

#include "tools/qvupssim/ups_model.h"

#include <chrono>

namespace qv::sim {

// The model's time: real time since start, run `speed` times faster.
class SimClock {
  public:
    explicit SimClock(int speed) : m_speed(speed), m_start(std::chrono::steady_clock::now()) {}
    ModelTime Now() const {
        auto elapsed = std::chrono::steady_clock::now() - m_start;
        return std::chrono::duration_cast<ModelTime>(elapsed) * m_speed;
    }

  private:
    int m_speed;
    std::chrono::steady_clock::time_point m_start;
};

}  // namespace qv::sim
