#pragma once

#include "platform/scheduler.h"
#include "platform/serial_port.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace qv {

// Gathers what the serial line brings into blocks: a block ends when the line stays quiet for
// kQuietTime or when it reaches 3072 bytes. Zero bytes are dropped; a block that saw a line
// error is dropped whole.
//
// The line is looked at as seldom as that rule allows, since every look wakes the loop. While
// nothing is expected it is watched. A command written leaves it unwatched: the reply is
// collected at the next beat (a UPS at 2400 baud sends a status reply in about 0.2 s, a beat
// comes 0.25 s after the poll). Once bytes have come, the line is collected again each time the
// quiet time has passed, until a collection brings nothing: the block ends and the line is
// watched again. A reply so wakes the loop once besides the beat: when its quiet time is over.
// A pause among bytes that all arrive before the beat's collection is not seen.
class BlockAssembler {
  public:
    static constexpr size_t kMaxBlock = 3072;
    // Several byte times at 2400 baud; a USB adapter hands bytes over at least this often. Wire
    // time: the program's time scale does not speed the line up, so it does not shorten this.
    static constexpr std::chrono::milliseconds kQuietTime{30};

    BlockAssembler(SerialPort& port, Scheduler& scheduler,
                   std::function<void(std::string)> onBlock);

    // What the port handed over, watched or collected.
    void Received(std::string_view bytes, bool lineError);
    // A command went out: its reply is left for the next beat's collection.
    void Written();
    // The beat's look at the line.
    void Look();
    // Forgets a partly gathered block and what was expected (the port was closed).
    void Reset();

  private:
    void QuietTimeOver();
    void Deliver();

    SerialPort& m_port;
    std::unique_ptr<LoopTimer> m_quietTimer;
    std::function<void(std::string)> m_onBlock;
    std::string m_block;
    bool m_lineError = false;
    // Bytes came and the quiet time runs.
    bool m_gathering = false;
    // Bytes came since the quiet time began.
    bool m_arrived = false;
    // A command's reply is left for the next beat.
    bool m_replyDue = false;
};

}  // namespace qv
