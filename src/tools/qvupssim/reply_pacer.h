#pragma once

#include <chrono>
#include <cstddef>
#include <vector>

namespace qv::sim {

// Time that `bytes` take on a 2400 baud 8N1 line (ten bits a byte), divided by `speed`.
std::chrono::microseconds WireTime(size_t bytes, int speed);

// When each byte of a reply goes out, as on a real line: the command crosses the line first,
// then the reply's bytes follow one byte time apart. Counted from the command's arrival or, when
// an earlier reply is still on its way, from that reply's last byte. On a line sped up so much
// that a byte takes less than kShortestByteTime, no process keeps the pace, and a byte late by a
// scheduling delay would cut the reply in two for the receiver: there the whole reply goes out
// when its last byte is due.
class ReplyPacer {
  public:
    using TimePoint = std::chrono::steady_clock::time_point;

    static constexpr std::chrono::microseconds kShortestByteTime{1000};

    explicit ReplyPacer(int speed) : m_speed(speed) {}
    // The departure of each of the reply's bytes, in order.
    std::vector<TimePoint> Due(TimePoint arrival, size_t commandBytes, size_t replyBytes);

  private:
    int m_speed;
    TimePoint m_lastDue{};
};

}  // namespace qv::sim
