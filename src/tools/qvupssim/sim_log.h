#pragma once

#include <exception>
#include <string_view>

namespace qv::sim {

// Writes one line to standard error behind the local date and time (with milliseconds).
void LogLine(std::string_view text);

// Completion of the simulator's coroutines: logs a failure that escaped one.
void LogFailure(std::exception_ptr failure);

}  // namespace qv::sim
