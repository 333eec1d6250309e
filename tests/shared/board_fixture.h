#pragma once

#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/shared_memory.h"
#include "shared/map_memory.h"
#include "support/forked_child.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv::test {

// A clock that stands still unless the test moves it: changes then come faster than its
// resolution.
class FixedClock final : public Clock {
  public:
    LocalDateTime Now() const override { return now; }
    LocalDateTime now{2024, 5, 1, 12, 30, 0, 0};
};

// A board of the test's own temporary home, so no test meets a real board.
class BoardTest : public ::testing::Test {
  protected:
    void SetUp() override { board.SetHandle(name); }

    // Another view of the same object, for looking at or damaging its bytes directly.
    std::span<uint8_t> Raw() {
        if (!m_raw.IsOpen()) {
            auto result = m_raw.Open(name, 0, SharedMemory::Mode::OpenExisting, {});
            EXPECT_EQ(result, SharedMemory::Result::Adopted) << m_raw.Error();
        }
        return m_raw.Bytes();
    }

    TempDir home;
    std::string name = PathsForHome(home.Path()).boardName;
    FixedClock clock;
    TMapMemory board{clock};

  private:
    SharedMemory m_raw;
};

}  // namespace qv::test
