#pragma once

#include "shared/map_memory.h"
#include "shared/ups_commands.h"

#include <functional>
#include <string>
#include <string_view>

namespace qv {

// The manager beside the service (relay mode): takes the service's posts off the board and
// posts the manager's commands for the UPS to it. The board is the service's; it is adopted
// when the service holds it and never created here.
class BoardRelay final : public UpsCommands {
  public:
    struct Outputs {
        std::function<void(std::string_view reply)> statusReply;  // "DataUPS"
        std::function<void(std::string_view info)> description;   // "InfoUPS"
        std::function<void()> connectionLost;                     // "ConnLost"
        std::function<void()> postTaken;                          // lights "DxS"
    };

    BoardRelay(TMapMemory& board, std::string boardName, Outputs outputs);

    // The board tick's step: when the service has posted since, takes the post and hands it on.
    // Throws BoardError when the service's board can be neither opened nor mapped.
    void Tick();

    // Posts "UPS" = the text for the service to send; `done` runs at once.
    void SendCommand(std::string_view text, std::function<void()> done = {}) override;
    // Posts a command of the manager's to the service ("LoadSettings", "AsServer"); nothing
    // without the service's board.
    void Post(std::string_view name, std::string_view text);

  private:
    bool Open();

    TMapMemory& m_board;
    std::string m_boardName;
    Outputs m_out;
};

}  // namespace qv
