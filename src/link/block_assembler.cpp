#include "link/block_assembler.h"

namespace qv {

BlockAssembler::BlockAssembler(SerialPort& port, Scheduler& scheduler,
                               std::function<void(std::string)> onBlock)
    : m_port(port), m_quietTimer(scheduler.NewWireTimer()), m_onBlock(std::move(onBlock)) {}

void BlockAssembler::Received(std::string_view bytes, bool lineError) {
    m_lineError = m_lineError || lineError;
    for (char c : bytes) {
        if (c == '\0')
            continue;
        m_block.push_back(c);
        if (m_block.size() == kMaxBlock)
            Deliver();
    }
    // The rest comes without a wake-up per arrival: collected when the quiet time is over.
    m_arrived = true;
    m_gathering = true;
    m_port.Watch(false);
    m_quietTimer->Arm(kQuietTime, [this] { QuietTimeOver(); });
}

void BlockAssembler::Written() {
    m_replyDue = true;
    m_port.Watch(false);
}

void BlockAssembler::Look() {
    if (!m_replyDue)
        return;
    m_replyDue = false;
    m_port.Collect();
    if (!m_gathering)
        m_port.Watch(true);  // nothing yet: the reply's first byte will wake the loop
}

void BlockAssembler::Reset() {
    m_block.clear();
    m_lineError = false;
    m_gathering = false;
    m_replyDue = false;
    m_quietTimer->Cancel();
}

void BlockAssembler::QuietTimeOver() {
    m_arrived = false;
    m_port.Collect();  // re-arms the quiet time when bytes came; may find the device gone
    if (m_arrived || !m_gathering)
        return;
    m_gathering = false;
    Deliver();
    if (!m_replyDue)
        m_port.Watch(true);
}

void BlockAssembler::Deliver() {
    std::string block;
    block.swap(m_block);
    bool dropped = m_lineError;
    m_lineError = false;
    if (!dropped && !block.empty())
        m_onBlock(std::move(block));
}

}  // namespace qv
