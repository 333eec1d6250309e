#pragma once

#include "platform/serial_port.h"

#include <string>
#include <string_view>

namespace qv {

// Undoes the terminal driver's error marking (termios PARMRK): a received 0xFF arrives as
// FF FF, a byte with a framing or parity error (or a break) as FF 00 byte. Sequences may be
// split across reads, so the decoder keeps the bytes of an unfinished mark.
class ParmrkDecoder {
  public:
    struct Result {
        std::string data;
        LineError error = LineError::None;
    };

    Result Decode(std::string_view raw);

  private:
    enum class State { Plain, AfterFF, AfterFF00 };
    State m_state = State::Plain;
};

}  // namespace qv
