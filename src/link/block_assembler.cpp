#include "link/block_assembler.h"

namespace qv {

BlockAssembler::BlockAssembler(Scheduler& scheduler, std::function<void(std::string)> onBlock)
    : m_scheduler(scheduler), m_onBlock(std::move(onBlock)) {}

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
    m_lastHeard = m_scheduler.Now();
    if (!m_timerArmed)
        ArmQuietTimer(kQuietTime);
}

void BlockAssembler::ArmQuietTimer(std::chrono::steady_clock::duration delay) {
    m_timerArmed = true;
    unsigned generation = *m_generation;
    std::weak_ptr<unsigned> alive = m_generation;
    auto wait = std::chrono::ceil<std::chrono::milliseconds>(delay);
    m_scheduler.After(wait, [this, alive, generation] {
        auto current = alive.lock();
        if (!current || *current != generation)
            return;
        m_timerArmed = false;
        auto quiet = m_scheduler.Now() - m_lastHeard;
        if (quiet < kQuietTime)
            ArmQuietTimer(kQuietTime - quiet);
        else
            Deliver();
    });
}

void BlockAssembler::Reset() {
    m_block.clear();
    m_lineError = false;
    m_timerArmed = false;
    ++*m_generation;
}

void BlockAssembler::Deliver() {
    std::string block;
    block.swap(m_block);
    bool dropped = m_lineError;
    m_lineError = false;
    m_timerArmed = false;
    ++*m_generation;
    if (!dropped && !block.empty())
        m_onBlock(std::move(block));
}

}  // namespace qv
