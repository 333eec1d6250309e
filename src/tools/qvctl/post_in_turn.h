#pragma once

#include "shared/board_posts.h"
#include "shared/map_memory.h"

#include <chrono>
#include <string_view>

namespace qv::ctl {

// How long qvctl waits for the service to take the command posted before its own.
inline constexpr std::chrono::seconds kTurnPatience{3};

// Posts the command once the board is free and the command before has been taken, trying for
// kTurnPatience: Waiting when the service has not taken that one by then.
CommandPost PostInTurn(TMapMemory& board, std::string_view name, std::string_view text);

}  // namespace qv::ctl
