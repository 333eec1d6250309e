#include "manager/board_relay.h"

#include "shared/board_posts.h"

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
    bool changed = m_board.TakeOthersChange();
    if (wasOpen && !changed)
        return;
    auto post = TakePost(m_board, kDataPointer);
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

void BoardRelay::SendCommand(std::string_view text, std::function<void()> done) {
    Post("UPS", text);
    if (done)
        done();
}

void BoardRelay::Post(std::string_view name, std::string_view text) {
    if (Open())
        PostCommand(m_board, name, text);
}

}  // namespace qv
