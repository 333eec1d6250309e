/*
 * Computes 2400 baud wire times and from them the departure time of each reply byte, chained after
 * earlier replies.
 */
#include "tools/qvupssim/reply_pacer.h"

#include <algorithm>

namespace qv::sim {

std::chrono::microseconds WireTime(size_t bytes, int speed) {
    constexpr long long kBitsPerByte = 10, kBaud = 2400;
    // One byte is 10 × 1,000,000 / 2400 = 4166 microseconds after integer division; at speed 10
    // that becomes 416.
    auto micros = static_cast<long long>(bytes) * kBitsPerByte * 1'000'000 / kBaud;
    // A speed below 1 counts as 1.
    return std::chrono::microseconds(micros / std::max(speed, 1));
}

std::vector<ReplyPacer::TimePoint> ReplyPacer::Due(TimePoint arrival, size_t commandBytes,
                                                   size_t replyBytes) {
    // A reply never starts before the previous reply's last byte.
    TimePoint start = std::max(arrival, m_lastDue);
    std::vector<TimePoint> due;
    due.reserve(replyBytes);
    // Pacing holds up to speed 4 (1041 µs a byte); at speed 5 a byte takes 833 µs and the reply
    // goes out whole.
    bool paced = WireTime(1, m_speed) >= kShortestByteTime;
    for (size_t i = 1; i <= replyBytes; ++i)
        due.push_back(start + WireTime(commandBytes + (paced ? i : replyBytes), m_speed));
    if (!due.empty())
        m_lastDue = due.back();
    return due;
}

}  // namespace qv::sim
