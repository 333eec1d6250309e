#pragma once

#include <chrono>

namespace qv {

// A civil date and time in the local time zone.
struct LocalDateTime {
    int year = 1899;
    int month = 12;
    int day = 30;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;

    friend bool operator==(const LocalDateTime&, const LocalDateTime&) = default;
};

// Wall-clock time for time stamps and the schedule. Tests replace it with a fake they advance.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual LocalDateTime Now() const = 0;
};

// The machine's local time, shifted by `shift` (tests start a program at a chosen moment).
class SystemClock final : public Clock {
  public:
    explicit SystemClock(std::chrono::seconds shift = {}) : m_shift(shift) {}
    LocalDateTime Now() const override;

  private:
    std::chrono::seconds m_shift;
};

}  // namespace qv
