/*
 * Retries posting a command on the shared board every 50 ms until it is posted or refused, or
 * until kTurnPatience has passed. Each try holds the board only through its own BoardHold scope,
 * and the hold is released before the pause.
 */
#include "tools/qvctl/post_in_turn.h"

#include <thread>

namespace qv::ctl {

CommandPost PostInTurn(TMapMemory& board, std::string_view name, std::string_view text) {
    // The service looks at the board four times a second.
    constexpr auto kPause = std::chrono::milliseconds(50);
    const auto deadline = std::chrono::steady_clock::now() + kTurnPatience;
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        {
            BoardHold hold(board, now);
            if (hold) {
                CommandPost post = PostCommandInTurn(board, name, text);
                // At the deadline a Waiting result is returned as it is, so the caller learns the
                // command before was not taken.
                if (post != CommandPost::Waiting || now >= deadline)
                    return post;
            } else if (now >= deadline) {
                return CommandPost::Waiting;
            }
        }
        std::this_thread::sleep_for(kPause);
    }
}

}  // namespace qv::ctl
