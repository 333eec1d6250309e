/*
 * Splits incoming bytes into commands ending at a carriage return, keeping an unfinished one in
 * m_partial across Feed calls; kMaxCommandLength bytes without one are discarded.
 */
#include "tools/qvupssim/command_framer.h"

namespace qv::sim {

std::vector<std::string> CommandFramer::Feed(std::string_view bytes) {
    std::vector<std::string> commands;
    for (char c : bytes) {
        m_partial.push_back(c);
        if (c == '\r') {
            commands.push_back(std::move(m_partial));
            m_partial.clear();
        } else if (m_partial.size() >= kMaxCommandLength) {
            m_partial.clear();
        }
    }
    return commands;
}

}  // namespace qv::sim
