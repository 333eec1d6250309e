#include "tools/qvctl/notify_service.h"

#include "platform/clock.h"
#include "shared/board_posts.h"
#include "shared/map_memory.h"

#include <iostream>

namespace qv::ctl {

namespace {

// Posts the reload command `name` = "True" for a running service.
void PostReload(const Paths& paths, const char* name) {
    SystemClock clock;
    TMapMemory board(clock);
    try {
        // Only a board that a running program holds: one created here would reach nobody and
        // vanish when qvctl ends.
        if (board.SetHandleIfHeld(paths.boardName))
            PostCommand(board, name, "True");
    } catch (const BoardError& error) {
        std::cerr << "qvctl: " << error.what() << "\n";
    }
}

}  // namespace

void NotifyServiceEventsChanged(const Paths& paths) {
    PostReload(paths, "LoadEvents");
}

void NotifyServiceScheduleChanged(const Paths& paths) {
    PostReload(paths, "LoadScheduler");
}

}  // namespace qv::ctl
