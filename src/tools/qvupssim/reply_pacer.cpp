#include "tools/qvupssim/reply_pacer.h"

#include <algorithm>

namespace qv::sim {

std::chrono::microseconds WireTime(size_t bytes, int speed) {
    constexpr long long kBitsPerByte = 10, kBaud = 2400;
    auto micros = static_cast<long long>(bytes) * kBitsPerByte * 1'000'000 / kBaud;
    return std::chrono::microseconds(micros / std::max(speed, 1));
}

ReplyPacer::TimePoint ReplyPacer::Due(TimePoint arrival, size_t commandBytes, size_t replyBytes) {
    m_lastDue = std::max(arrival, m_lastDue) + WireTime(commandBytes + replyBytes, m_speed);
    return m_lastDue;
}

}  // namespace qv::sim
