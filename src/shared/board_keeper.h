#pragma once

#include "platform/log_sink.h"
#include "shared/map_memory.h"

#include <string>

namespace qv {

// Keeps the service's board open against what other local processes may do to it. A board that
// is not open, lost its name, changed its size or was found truncated is opened anew as its
// keeper (TMapMemory::KeepHandle) at the next look. A board that cannot be opened stops nothing:
// the failure is logged as "Error ALoadSettings: " and the reason, only when the reason changes,
// and the next look tries again.
class BoardKeeper {
  public:
    BoardKeeper(TMapMemory& board, LogSink& log) : m_board(board), m_log(log) {}

    // One look; whether the board is open afterwards.
    bool Keep(const std::string& name);

  private:
    TMapMemory& m_board;
    LogSink& m_log;
    std::string m_lastError;
};

}  // namespace qv
