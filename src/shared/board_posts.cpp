/*
 * Keeps the table of post names the programs exchange and moves named texts across a shared
 * TMapMemory board through two pointer parameters, "Data" and "Command", each holding the
 * zero-terminated name of the parameter that carries the text. A writer deletes the pointer,
 * writes the value, then writes the pointer; a reader reads and deletes the pointer, then reads
 * and deletes the value it names. BoardPublisher sits on top, keeping the newest unsent data post
 * until Flush can hold the board.
 */
#include "shared/board_posts.h"

#include <chrono>

namespace qv {

namespace {

constexpr BoardPostKind kVocabulary[] = {
    {board_post::kStatus, kDataPointer, true},
    {board_post::kDescription, kDataPointer, true},
    {board_post::kLinkLost, kDataPointer, false},
    {board_post::kLoadSettings, kCommandPointer, false},
    {board_post::kLoadEvents, kCommandPointer, false},
    {board_post::kLoadScheduler, kCommandPointer, false},
    {board_post::kUpsCommand, kCommandPointer, true},
    {board_post::kAsServer, kCommandPointer, true},
};

}  // namespace

std::span<const BoardPostKind> BoardVocabulary() {
    return kVocabulary;
}

const BoardPostKind* FindBoardPost(std::string_view name) {
    for (const BoardPostKind& kind : kVocabulary) {
        if (kind.name == name)
            return &kind;
    }
    return nullptr;
}

std::optional<std::string> ReadTextParam(TMapMemory& board, std::string_view name) {
    auto value = board.ReadParam(name);
    // Strips at most one trailing zero byte, so a text stored with its zero and one stored without
    // it read the same.
    if (value && !value->empty() && value->back() == '\0')
        value->pop_back();
    return value;
}

namespace {

// A reader of a post takes size - 1 characters: the last byte is the text's zero.
std::optional<std::string> ReadPostText(TMapMemory& board, std::string_view name) {
    if (board.ParamSize(name) <= 0)
        return std::nullopt;
    auto value = board.ReadParam(name);
    if (value)
        value->pop_back();
    return value;
}

std::string WithZero(std::string_view text) {
    std::string stored(text);
    stored.push_back('\0');
    return stored;
}

}  // namespace

bool PostText(TMapMemory& board, std::string_view pointer, std::string_view name,
              std::string_view text) {
    // Dropping the pointer first means no reader follows it to a value while that value is being
    // rewritten.
    board.DeleteParam(pointer);
    // Fails harmlessly when an earlier post of the same name is still on the board.
    board.AddParam(name, 0);
    // A pointer at a value that was not written would hand the reader an older post's value.
    if (!board.WriteParam(name, WithZero(text)))
        return false;
    return board.AddParam(pointer, 0) && board.WriteParam(pointer, WithZero(name));
}

bool PublishData(TMapMemory& board, std::string_view name, std::string_view text) {
    return PostText(board, kDataPointer, name, text);
}

bool PostCommand(TMapMemory& board, std::string_view name, std::string_view text) {
    return PostText(board, kCommandPointer, name, text);
}

CommandPost PostCommandInTurn(TMapMemory& board, std::string_view name, std::string_view text) {
    // A "Command" pointer still on the board means the service has not yet taken the previous
    // command.
    if (board.ParamSize(kCommandPointer) > 0)
        return CommandPost::Waiting;
    return PostCommand(board, name, text) ? CommandPost::Posted : CommandPost::NoRoom;
}

std::optional<std::pair<std::string, std::string>> TakePost(TMapMemory& board,
                                                            std::string_view pointer) {
    auto name = ReadPostText(board, pointer);
    if (!name)
        return std::nullopt;
    // The pointer goes before the value is read, so a post whose value cannot be read is dropped,
    // not found again by the next take.
    board.DeleteParam(pointer);
    auto value = ReadPostText(board, *name);
    if (!value)
        return std::nullopt;
    board.DeleteParam(*name);
    return std::pair{std::move(*name), std::move(*value)};
}

void BoardPublisher::PublishData(std::string_view name, std::string_view text) {
    // emplace replaces any post still kept, so only the newest survives until the board can be
    // held.
    m_pending.emplace(name, text);
    Flush();
}

void BoardPublisher::Flush() {
    if (!m_pending)
        return;
    BoardHold hold(m_board, std::chrono::steady_clock::now());
    if (!hold)
        return;
    qv::PublishData(m_board, m_pending->first, m_pending->second);
    // The kept post is cleared whatever PublishData returned, so a post lost to a full board is
    // not tried again.
    m_pending.reset();
}

}  // namespace qv
