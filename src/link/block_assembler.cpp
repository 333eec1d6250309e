#include "link/block_assembler.h"

namespace qv {

BlockAssembler::BlockAssembler(Scheduler& scheduler, std::function<void(std::string)> onBlock)
    : m_quietTimer(scheduler.NewTimer()), m_onBlock(std::move(onBlock)) {}

void BlockAssembler::Received(std::string_view bytes, bool lineError) {
    m_lineError = m_lineError || lineError;
    for (char c : bytes) {
        if (c == '\0')
            continue;
        m_block.push_back(c);
        if (m_block.size() == kMaxBlock)
            Deliver();
    }
    if (m_block.empty() && !m_lineError)
        return;
    m_quietTimer->Arm(kQuietTime, [this] { Deliver(); });
}

void BlockAssembler::Reset() {
    m_block.clear();
    m_lineError = false;
    m_quietTimer->Cancel();
}

void BlockAssembler::Deliver() {
    std::string block;
    block.swap(m_block);
    bool dropped = m_lineError;
    m_lineError = false;
    m_quietTimer->Cancel();
    if (!dropped && !block.empty())
        m_onBlock(std::move(block));
}

}  // namespace qv
