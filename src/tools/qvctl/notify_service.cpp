#include "tools/qvctl/notify_service.h"

#include "platform/clock.h"
#include "shared/board_posts.h"
#include "shared/map_memory.h"
#include "tools/qvctl/post_in_turn.h"

#include <iostream>

namespace qv::ctl {

namespace {

// Posts the reload command `name` = "True" for a running service.
void PostReload(const Paths& paths, std::string_view name) {
    SystemClock clock;
    TMapMemory board(clock);
    try {
        // Only a board that a running program holds: one created here would reach nobody and
        // vanish when qvctl ends.
        if (board.SetHandleIfHeld(paths.boardName) &&
            PostInTurn(board, name, "True") != CommandPost::Posted) {
            std::cerr << "qvctl: the service was not told to load the file again (" << name
                      << "): the board is full or the command before was not taken\n";
        }
    } catch (const BoardError& error) {
        std::cerr << "qvctl: " << error.what() << "\n";
    }
}

}  // namespace

void NotifyServiceEventsChanged(const Paths& paths) {
    PostReload(paths, board_post::kLoadEvents);
}

void NotifyServiceScheduleChanged(const Paths& paths) {
    PostReload(paths, board_post::kLoadScheduler);
}

}  // namespace qv::ctl
