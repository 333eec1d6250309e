#pragma once

#include "shared/board_keeper.h"
#include "shared/board_posts.h"
#include "shared/map_memory.h"

#include <string>
#include <string_view>

namespace qv {

// What the manager's board commands ask of the service.
class BoardCommandTarget {
  public:
    virtual ~BoardCommandTarget() = default;
    virtual void ALoadSettings() = 0;
    virtual void ALoadEvents() = 0;
    virtual void ALoadScheduler() = 0;
    // "UPS" = "C...": the manager cancelled the shutdown.
    virtual void BoardCancel() = 0;
    // "UPS" = "S...": the manager's countdown ended; the service shuts down at once.
    virtual void ManualShutdown() = 0;
    // "UPS" = anything else: a text for the UPS.
    virtual void SendToUps(std::string_view text) = 0;
    // "AsServer" = "True" or anything else.
    virtual void SwitchServers(bool on) = 0;
};

// Takes the manager's command off the board at each read-timer tick (TakeBoardCommand) and
// flushes the service's kept post. The board is never waited for: one held by another process
// is looked at again at the next tick, and one that another process damaged is started afresh.
class BoardCommands {
  public:
    BoardCommands(TMapMemory& board, BoardPublisher& publisher, BoardKeeper& keeper,
                  BoardCommandTarget& target)
        : m_board(board), m_publisher(publisher), m_keeper(keeper), m_target(target) {}

    // Keeps the board named `boardName` open and carries out a command found on it, after
    // letting the board go.
    void Take(const std::string& boardName);

  private:
    TMapMemory& m_board;
    BoardPublisher& m_publisher;
    BoardKeeper& m_keeper;
    BoardCommandTarget& m_target;
};

}  // namespace qv
