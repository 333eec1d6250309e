/*
 * Takes one manager command off the shared board per read-timer tick and hands it to a
 * BoardCommandTarget. Take keeps the board open through the keeper, holds it without waiting,
 * renews it when it is not sound, flushes the publisher's kept post, and reads the command pointer
 * only when another process changed the board. The command runs only after the hold is let go.
 * Reload commands are found through a table of member pointers, and "UPS" values are sorted by
 * their first letter.
 */
#include "service/board_commands.h"

#include "shared/board_posts.h"
#include "shared/text.h"

#include <chrono>
#include <optional>

namespace qv {

namespace {

// The reload commands and what each reloads.
constexpr struct {
    std::string_view name;
    void (BoardCommandTarget::*action)();
} kLoadCommands[] = {{board_post::kLoadSettings, &BoardCommandTarget::ALoadSettings},
                     {board_post::kLoadEvents, &BoardCommandTarget::ALoadEvents},
                     {board_post::kLoadScheduler, &BoardCommandTarget::ALoadScheduler}};

struct BoardCommand {
    std::string name;
    std::string value;
};

// Takes the manager's command off the board: a reload's value parameter is deleted unread, the
// value of a valued command ("UPS", "AsServer") is read and deleted, any other is dropped.
std::optional<BoardCommand> TakeCommand(TMapMemory& board) {
    auto command = ReadTextParam(board, kCommandPointer);
    if (!command)
        return std::nullopt;
    // The pointer is deleted before its text is matched, so a command of an unknown name is
    // dropped here and not seen again at the next tick.
    board.DeleteParam(kCommandPointer);
    for (const auto& load : kLoadCommands) {
        if (IEquals(*command, load.name)) {
            board.DeleteParam(load.name);
            return BoardCommand{std::string(load.name), ""};
        }
    }
    for (const BoardPostKind& kind : BoardVocabulary()) {
        const std::string_view valued = kind.name;
        if (!kind.valued || kind.pointer != std::string_view(kCommandPointer) ||
            !IEquals(*command, valued))
            continue;
        // A valued command whose value parameter is missing yields nothing, with its pointer
        // already deleted.
        auto text = ReadTextParam(board, valued);
        if (!text)
            return std::nullopt;
        board.DeleteParam(valued);
        return BoardCommand{std::string(valued), std::move(*text)};
    }
    return std::nullopt;
}

}  // namespace

void BoardCommands::Take(const std::string& boardName) {
    m_keeper.Keep(boardName);
    std::optional<BoardCommand> command;
    {
        // The hold is scoped to this block so that the target's actions run with the board let go;
        // a board held by another process ends this tick at once.
        BoardHold hold(m_board, std::chrono::steady_clock::now());
        if (!hold)
            return;
        if (!m_board.Sound())
            m_board.Renew();
        m_publisher.Flush();
        if (m_board.TakeOthersChange())
            command = TakeCommand(m_board);
    }
    if (!command)
        return;
    for (const auto& load : kLoadCommands) {
        if (command->name == load.name) {
            (m_target.*load.action)();
            return;
        }
    }
    if (command->name == board_post::kUpsCommand) {
        // An empty value gives '\0', which matches neither letter and so reaches SendToUps as an
        // empty text: "Shutdown" calls ManualShutdown, "cancel" calls BoardCancel, "Q1" goes to
        // the UPS.
        char first = command->value.empty() ? '\0' : command->value[0];
        if (first == 'C' || first == 'c') {
            m_target.BoardCancel();
        } else if (first == 'S' || first == 's') {
            m_target.ManualShutdown();
        } else {
            m_target.SendToUps(command->value);
        }
        return;
    }
    // Only the remaining valued command gets here: "true" or "TRUE" switches on, since IEquals
    // ignores case, and any other value, empty included, switches off.
    m_target.SwitchServers(IEquals(command->value, "True"));
}

}  // namespace qv
