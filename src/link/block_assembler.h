#pragma once

#include "platform/scheduler.h"
#include "platform/serial_port.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace qv {

// Gathers received bytes into blocks as the serial line delivers them: a block ends when the
// line stays quiet for a while or when it reaches 3072 bytes. Zero bytes are dropped; a block
// that saw a line error is dropped whole. One quiet timer runs at a time: when it finds that
// bytes came while it ran, it waits on until the quiet time after the last of them, so a reply
// costs a few timer wake-ups rather than one per byte.
class BlockAssembler {
  public:
    static constexpr size_t kMaxBlock = 3072;
    // Longer than a serial port gathers bytes for; a UPS sends its reply without pauses, and the
    // next reply comes a poll period later.
    static constexpr std::chrono::milliseconds kQuietTime =
        kSerialGatherTime + std::chrono::milliseconds{10};

    BlockAssembler(Scheduler& scheduler, std::function<void(std::string)> onBlock);

    void Received(std::string_view bytes, bool lineError);
    // Forgets a partly gathered block (the port was closed).
    void Reset();

  private:
    void ArmQuietTimer(std::chrono::steady_clock::duration delay);
    void Deliver();

    Scheduler& m_scheduler;
    std::function<void(std::string)> m_onBlock;
    std::string m_block;
    bool m_lineError = false;
    bool m_timerArmed = false;
    std::chrono::steady_clock::time_point m_lastHeard{};
    // Identifies the current block, so that a quiet timer of an earlier block does nothing.
    std::shared_ptr<unsigned> m_generation = std::make_shared<unsigned>(0);
};

}  // namespace qv
