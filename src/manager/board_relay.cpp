#include "manager/board_relay.h"

#include "shared/board_posts.h"

#include <algorithm>
#include <chrono>
#include <optional>

namespace qv {

BoardRelay::BoardRelay(TMapMemory& board, std::string boardName, Outputs outputs)
    : m_board(board), m_boardName(std::move(boardName)), m_out(std::move(outputs)) {}

bool BoardRelay::Open() {
    if (m_board.Intact())
        return true;
    // A board just adopted may hold a post already, whatever adopted it (a tick or a post).
    m_freshBoard = m_board.SetHandleIfHeld(m_boardName);
    return m_freshBoard;
}

void BoardRelay::Tick() {
    // The manager writes the board too: a post that came just before its own write still
    // counts as a change.
    if (!Open())
        return;
    std::optional<std::pair<std::string, std::string>> post;
    {
        BoardHold hold(m_board, std::chrono::steady_clock::now());
        if (!hold)
            return;
        FlushPosts();
        bool changed = m_board.TakeOthersChange();
        if (!std::exchange(m_freshBoard, false) && !changed)
            return;
        post = TakePost(m_board, kDataPointer);
    }
    // Handed on with the board free: what follows may post a command.
    if (!post)
        return;
    if (m_out.postTaken)
        m_out.postTaken();
    const auto& [name, text] = *post;
    if (name == board_post::kStatus) {
        m_out.statusReply(text);
    } else if (name == board_post::kDescription) {
        m_out.description(text);
    } else if (name == board_post::kLinkLost) {
        m_out.connectionLost();
    }
}

void BoardRelay::PostCommand(std::string_view name, std::string_view text) {
    if (m_out.commandPosted)
        m_out.commandPosted();
    if (!Open())
        return;
    // A command still waiting its turn is not asked for twice: one reload reads every change.
    std::pair<std::string, std::string> post{name, text};
    if (std::find(m_pending.begin(), m_pending.end(), post) == m_pending.end())
        m_pending.push_back(std::move(post));
    FlushPosts();
}

void BoardRelay::FlushPosts() {
    if (m_pending.empty())
        return;
    const auto now = std::chrono::steady_clock::now();
    BoardHold hold(m_board, now);
    if (!hold)
        return;
    const auto& [name, text] = m_pending.front();
    CommandPost post = PostCommandInTurn(m_board, name, text);
    if (post == CommandPost::Waiting) {
        if (!m_waitingSince)
            m_waitingSince = now;
        if (now - *m_waitingSince < kPatience)
            return;
        // Nobody takes the commands: the service is gone, and the latest post counts.
        post = qv::PostCommand(m_board, name, text) ? CommandPost::Posted : CommandPost::NoRoom;
    }
    // A full board keeps the post for a later tick.
    if (post != CommandPost::Posted)
        return;
    m_waitingSince.reset();
    m_pending.pop_front();
}

void BoardRelay::SendCommand(std::string_view text, std::function<void()> done) {
    PostCommand(board_post::kUpsCommand, text);
    if (done)
        done();
}

void BoardRelay::PostReload(std::string_view command) {
    PostCommand(command, "True");
}

}  // namespace qv
