#pragma once

#include "shared/map_memory.h"
#include "shared/ups_commands.h"

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace qv {

// The manager beside the service (relay mode): takes the service's posts off the board and
// posts the manager's commands to it. The board is the service's; it is adopted when the
// service holds it and never created here. The window's thread never waits for the board: one
// that another process holds is tried again at the next tick.
class BoardRelay final : public UpsCommands {
  public:
    struct Outputs {
        std::function<void(std::string_view reply)> statusReply;  // "DataUPS"
        std::function<void(std::string_view info)> description;   // "InfoUPS"
        std::function<void()> connectionLost;                     // "ConnLost"
        std::function<void()> postTaken;                          // lights "DxS"
        std::function<void()> commandPosted;                      // lights "RxS"
    };

    BoardRelay(TMapMemory& board, std::string boardName, Outputs outputs);

    // The board tick's step: makes the posts kept for a busy board, then, when the service has
    // posted since, takes its post and hands it on. Throws BoardError when the service's board
    // can be neither opened nor mapped.
    void Tick();

    // PostCommand: posts `name` = `text` for the service in turn: at once when the board is
    // free and the service has taken the command before, else at a later tick. A command the
    // service leaves on the board for kPatience is taken as a sign that no service runs, and
    // the next one replaces it. Without the service's board the post is lost.
    void PostCommand(std::string_view name, std::string_view text);
    // Posts "UPS" = the text for the service to send; `done` runs at once.
    void SendCommand(std::string_view text, std::function<void()> done = {}) override;
    // Tells the service to read a file or the settings again: posts `command` ("LoadEvents",
    // "LoadScheduler", "LoadSettings") = "True". Throws BoardError as Tick does.
    void PostReload(std::string_view command);

    // Every post asked for is on the board or was taken; none waits for its turn.
    bool AllPosted() const { return m_pending.empty(); }

    static constexpr std::chrono::seconds kPatience{5};

  private:
    bool Open();
    // Makes the next kept post when the board is free and the service has taken the one before.
    void FlushPosts();

    TMapMemory& m_board;
    std::string m_boardName;
    Outputs m_out;
    std::deque<std::pair<std::string, std::string>> m_pending;
    bool m_freshBoard = false;  // adopted since the last look at the service's posts
    // Since when the command posted last has waited to be taken.
    std::optional<std::chrono::steady_clock::time_point> m_waitingSince;
};

}  // namespace qv
