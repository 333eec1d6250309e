#include "tools/qvctl/notify_service.h"

#include "platform/clock.h"
#include "shared/board_posts.h"
#include "shared/map_memory.h"

#include <iostream>

namespace qv::ctl {

void NotifyServiceEventsChanged(const Paths& paths) {
    SystemClock clock;
    TMapMemory board(clock);
    try {
        // Only a board that a running program holds: one created here would reach nobody and
        // vanish when qvctl ends.
        if (board.SetHandleIfHeld(paths.boardName))
            PostCommand(board, "LoadEvents", "True");
    } catch (const BoardError& error) {
        std::cerr << "qvctl: " << error.what() << "\n";
    }
}

}  // namespace qv::ctl
