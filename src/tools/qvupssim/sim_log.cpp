/*
 * Writes timestamped log lines to standard error, and reports exceptions that end a coroutine.
 */
#include "tools/qvupssim/sim_log.h"

#include "platform/clock.h"

#include <cstdio>
#include <iostream>
#include <string>

namespace qv::sim {

void LogLine(std::string_view text) {
    auto t = SystemClock().Now();
    char stamp[40];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%03d ", t.year, t.month,
                  t.day, t.hour, t.minute, t.second, t.millisecond);
    // endl flushes, so each line appears as soon as it is logged.
    std::cerr << stamp << text << std::endl;
}

void LogFailure(std::exception_ptr failure) {
    // A null pointer means the coroutine finished without an exception.
    if (!failure)
        return;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        LogLine(std::string("internal error: ") + error.what());
    } catch (...) {
        LogLine("internal error");
    }
}

}  // namespace qv::sim
