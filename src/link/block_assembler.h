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
// that saw a line error is dropped whole. The quiet timer is armed anew at each arrival; the
// port hands a reply over in a few pieces, so that costs a few re-arms, not wake-ups.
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
    void Deliver();

    std::unique_ptr<LoopTimer> m_quietTimer;
    std::function<void(std::string)> m_onBlock;
    std::string m_block;
    bool m_lineError = false;
};

}  // namespace qv
