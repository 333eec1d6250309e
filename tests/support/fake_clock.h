#pragma once

#include "platform/clock.h"

namespace qv::test {

// A wall clock that shows whatever the test sets.
class FakeClock final : public Clock {
  public:
    explicit FakeClock(LocalDateTime start = {2024, 3, 5, 17, 4, 9, 0}) : now(start) {}
    LocalDateTime Now() const override { return now; }
    LocalDateTime now;
};

}  // namespace qv::test
