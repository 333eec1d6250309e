#pragma once

#include "shared/map_memory.h"

#include <optional>
#include <string>
#include <string_view>

namespace qv {

// A text parameter that one process keeps current on the board for readers that never take it.
// It never waits for the busy byte: Set only remembers the text, and Flush writes it with one
// try when it changed since it was last written or has gone from the board (a board started
// afresh); a board held by another process is tried again at the next Flush.
class KeptParam {
  public:
    KeptParam(TMapMemory& board, std::string name) : m_board(board), m_name(std::move(name)) {}

    void Set(std::string_view text);
    void Flush();
    // Removes the parameter from the board, one try; a stopping service leaves no stale value.
    void Withdraw();

  private:
    TMapMemory& m_board;
    std::string m_name;
    std::string m_text;
    bool m_written = false;
};

}  // namespace qv
