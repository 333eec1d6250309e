#pragma once

#include "tools/qvupssim/options.h"

namespace qv::sim {

// Runs the simulated UPS as a HID Power Device made through /dev/uhid, with the descriptor of
// `options.hidDescriptor`, until SIGINT, SIGTERM or "quit". Returns the exit status.
int RunHidUps(const Options& options);

}  // namespace qv::sim
