#pragma once

#include "shared/data_publisher.h"
#include "shared/map_memory.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace qv {

// The pointer parameters: the service posts under "Data", the manager under "Command".
inline constexpr const char* kDataPointer = "Data";
inline constexpr const char* kCommandPointer = "Command";

// The board's vocabulary, the one contract between the programs: what the service posts for
// the manager and what the manager and qvctl post for the service.
namespace board_post {
inline constexpr std::string_view kStatus = "DataUPS";             // the UPS's status reply, or "0"
inline constexpr std::string_view kDescription = "InfoUPS";        // the UPS's information reply
inline constexpr std::string_view kLinkLost = "ConnLost";          // "True"
inline constexpr std::string_view kLoadSettings = "LoadSettings";  // "True"
inline constexpr std::string_view kLoadEvents = "LoadEvents";      // "True"
inline constexpr std::string_view kLoadScheduler = "LoadScheduler";  // "True"
inline constexpr std::string_view kUpsCommand = "UPS";               // a command for the UPS
inline constexpr std::string_view kAsServer = "AsServer";            // "True" or any other text
}  // namespace board_post

// Who takes a post, and whether its text means anything (a reload's "True" does not).
struct BoardPostKind {
    std::string_view name;
    const char* pointer;  // kDataPointer: the manager takes it; kCommandPointer: the service
    bool valued;
};
std::span<const BoardPostKind> BoardVocabulary();
// The post of that name, or nullptr for a name outside the vocabulary.
const BoardPostKind* FindBoardPost(std::string_view name);

// Posts `text` under `name` and points `pointer` at it. The pointer is written last, so a reader
// that finds it with a value also finds the value complete. Texts are stored with their zero
// byte. Returns whether the post was made: on a full board it is lost, and the pointer is not
// written when its value could not be.
bool PostText(TMapMemory& board, std::string_view pointer, std::string_view name,
              std::string_view text);
// The service's post to the manager.
bool PublishData(TMapMemory& board, std::string_view name, std::string_view text);
// The manager's post to the service.
bool PostCommand(TMapMemory& board, std::string_view name, std::string_view text);

// The board has one "Command" slot: a post made while the one before is still there replaces
// it, and the first is lost. A command is therefore posted in turn: only once the service has
// taken the one before.
enum class CommandPost {
    Posted,
    Waiting,  // the command before has not been taken yet
    NoRoom,   // the board is full
};
CommandPost PostCommandInTurn(TMapMemory& board, std::string_view name, std::string_view text);

// A text parameter without its terminating zero byte; nothing when the parameter is missing or
// empty.
std::optional<std::string> ReadTextParam(TMapMemory& board, std::string_view name);

// Takes the post that `pointer` names: reads and deletes the pointer, then reads and deletes the
// value it names. Gives the name and the text, or nothing when there is no post or its value
// cannot be read.
std::optional<std::pair<std::string, std::string>> TakePost(TMapMemory& board,
                                                            std::string_view pointer);

// The service's data publisher over its board. It never waits for the busy byte: a post that
// finds the board held by another process, or no board open, is kept and made by a later Flush.
// Only the latest is kept, since the reader takes only the post that "Data" names.
class BoardPublisher final : public DataPublisher {
  public:
    explicit BoardPublisher(TMapMemory& board) : m_board(board) {}
    void PublishData(std::string_view name, std::string_view text) override;
    // Makes the kept post when the board can be held now.
    void Flush();

  private:
    TMapMemory& m_board;
    std::optional<std::pair<std::string, std::string>> m_pending;
};

}  // namespace qv
