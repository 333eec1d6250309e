#pragma once

#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/shared_memory.h"
#include "shared/map_memory.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <functional>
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

// A forked child running `body`; it ends with _exit(0) when the body returns true, 1 when it
// returns false. Parent and child meet through two pipes, one byte at a time.
class ForkedChild {
  public:
    // Inside the child: the parent's end.
    class Parent {
      public:
        Parent(int in, int out) : m_in(in), m_out(out) {}
        void Send(char c) const;
        // The next byte from the parent; 0 when the parent has gone.
        char Receive() const;

      private:
        int m_in;
        int m_out;
    };

    explicit ForkedChild(const std::function<bool(const Parent&)>& body);
    ~ForkedChild();
    ForkedChild(const ForkedChild&) = delete;
    ForkedChild& operator=(const ForkedChild&) = delete;

    void Send(char c) const;
    // The next byte from the child; 0 when the child has ended without sending one.
    char Receive() const;
    // Waits for the end: the exit status, or -1 when a signal ended it.
    int Wait();
    void Kill();

  private:
    int m_pid = -1;
    int m_toChild = -1;
    int m_fromChild = -1;
    bool m_reaped = false;
};

}  // namespace qv::test
