#pragma once

#include <chrono>
#include <cstddef>

namespace qv::sim {

// Time that `bytes` take on a 2400 baud 8N1 line (ten bits a byte), divided by `speed`.
std::chrono::microseconds WireTime(size_t bytes, int speed);

// When each reply goes out: after the wire time of its command and itself, counted from the
// command's arrival or, when an earlier reply is still pending, from that reply's departure.
class ReplyPacer {
  public:
    using TimePoint = std::chrono::steady_clock::time_point;

    explicit ReplyPacer(int speed) : m_speed(speed) {}
    TimePoint Due(TimePoint arrival, size_t commandBytes, size_t replyBytes);

  private:
    int m_speed;
    TimePoint m_lastDue{};
};

}  // namespace qv::sim
