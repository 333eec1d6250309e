#include "manager/board_relay.h"

#include "shared/board_posts.h"

#include <chrono>
#include <optional>

namespace qv {

BoardRelay::BoardRelay(TMapMemory& board, std::string boardName, Outputs outputs)
    : m_board(board), m_boardName(std::move(boardName)), m_out(std::move(outputs)) {}

bool BoardRelay::Open() {
    return m_board.Intact() || m_board.SetHandleIfHeld(m_boardName);
}

void BoardRelay::Tick() {
    // A board just adopted may hold a post already. The manager writes the board too: a post
    // that came just before its own write still counts as a change.
    bool wasOpen = m_board.Intact();
    if (!Open())
        return;
    std::optional<std::pair<std::string, std::string>> post;
    {
        BoardHold hold(m_board, std::chrono::steady_clock::now());
        if (!hold)
            return;
        FlushPosts();
        bool changed = m_board.TakeOthersChange();
        if (wasOpen && !changed)
            return;
        post = TakePost(m_board, kDataPointer);
    }
    // Handed on with the board free: what follows may post a command.
    if (!post)
        return;
    if (m_out.postTaken)
        m_out.postTaken();
    const auto& [name, text] = *post;
    if (name == "DataUPS") {
        m_out.statusReply(text);
    } else if (name == "InfoUPS") {
        m_out.description(text);
    } else if (name == "ConnLost") {
        m_out.connectionLost();
    }
}

void BoardRelay::PostCommand(std::string_view name, std::string_view text) {
    if (m_out.commandPosted)
        m_out.commandPosted();
    if (!Open())
        return;
    m_pending.emplace_back(name, text);
    FlushPosts();
}

void BoardRelay::FlushPosts() {
    if (m_pending.empty())
        return;
    BoardHold hold(m_board, std::chrono::steady_clock::now());
    if (!hold)
        return;
    for (const auto& [name, text] : m_pending)
        qv::PostCommand(m_board, name, text);
    m_pending.clear();
}

void BoardRelay::SendCommand(std::string_view text, std::function<void()> done) {
    PostCommand("UPS", text);
    if (done)
        done();
}

void BoardRelay::PostReload(std::string_view command) {
    PostCommand(command, "True");
}

}  // namespace qv
