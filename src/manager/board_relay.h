#pragma once

#include "shared/map_memory.h"
#include "shared/ups_commands.h"

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

    // PostCommand: posts `name` = `text` for the service, at once when the board is free, else
    // at a later tick. Without the service's board the post is lost.
    void PostCommand(std::string_view name, std::string_view text);
    // Posts "UPS" = the text for the service to send; `done` runs at once.
    void SendCommand(std::string_view text, std::function<void()> done = {}) override;
    // Tells the service to read a file or the settings again: posts `command` ("LoadEvents",
    // "LoadScheduler", "LoadSettings") = "True". Throws BoardError as Tick does.
    void PostReload(std::string_view command);

  private:
    bool Open();
    // Makes the kept posts when the board is free.
    void FlushPosts();

    TMapMemory& m_board;
    std::string m_boardName;
    Outputs m_out;
    std::vector<std::pair<std::string, std::string>> m_pending;
};

}  // namespace qv
