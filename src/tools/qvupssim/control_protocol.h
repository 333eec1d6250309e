#pragma once

#include "tools/qvupssim/ups_simulator.h"

#include <string>
#include <string_view>

namespace qv::sim {

// Longest control line accepted, line feed included.
inline constexpr size_t kMaxControlLine = 64 * 1024;

// What one control line asks the simulator's I/O to do.
struct ControlAnswer {
    std::string text;   // the answer to write back: "ok", "error " + reason, or "ok N" + N lines
    std::string noise;  // bytes to send on the serial line at once
    bool quit = false;  // end the simulator once the answer is written
};

// Carries out one control line (without its line feed; a carriage return before it is
// dropped) on the simulator:
//   mains off|on, battery low|normal, flags BBBBBBBB, reply [TEXT], info [TEXT],
//   silent on|off, noise HEX, received, quit.
ControlAnswer HandleControlLine(std::string_view line, UpsSimulator& simulator, ModelTime now);

}  // namespace qv::sim
