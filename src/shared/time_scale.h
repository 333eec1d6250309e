#pragma once

#include <chrono>

namespace qv {

// Shortens every timer period of a program N times (the --time-scale test option), so that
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

}  // namespace qv
