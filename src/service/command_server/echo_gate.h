#pragma once

#include <chrono>
#include <cstdint>

namespace qv {

// Decides which UDP datagrams the echo answers. Never one from the echo's own port: that is a
// spoofed copy of our own address, or another installation's echo, and answering would start a
// loop that never ends. And no more than a number each second, so that a flood of spoofed
// requests cannot turn the service into a reflector or keep its loop busy.
class EchoGate {
  public:
    explicit EchoGate(int echoesPerSecond) : m_echoesPerSecond(echoesPerSecond) {}

    bool Allow(uint16_t ownPort, uint16_t senderPort, std::chrono::steady_clock::time_point now);

  private:
    int m_echoesPerSecond;
    std::chrono::steady_clock::time_point m_secondStart{};
    int m_echoesThisSecond = 0;
};

}  // namespace qv
