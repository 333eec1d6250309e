/*
 * Counts echoes in fixed one-second windows. The window restarts on the first call a second or
 * more after it began. The own-port check refuses a datagram before it is counted.
 */
#include "service/command_server/echo_gate.h"

namespace qv {

bool EchoGate::Allow(uint16_t ownPort, uint16_t senderPort,
                     std::chrono::steady_clock::time_point now) {
    if (senderPort == ownPort)
        return false;
    if (now - m_secondStart >= std::chrono::seconds(1)) {
        m_secondStart = now;
        m_echoesThisSecond = 0;
    }
    if (m_echoesThisSecond >= m_echoesPerSecond)
        return false;
    ++m_echoesThisSecond;
    return true;
}

}  // namespace qv
