/*
 * Holds one text value and writes it to the board in single non-waiting attempts under a
 * BoardHold.
 */
#include "shared/kept_param.h"

#include <chrono>

namespace qv {

void KeptParam::Set(std::string_view text) {
    // Setting the same text again keeps m_written, so Flush does not rewrite it.
    if (text == m_text)
        return;
    m_text = text;
    m_written = false;
}

void KeptParam::Flush() {
    BoardHold hold(m_board, std::chrono::steady_clock::now());
    if (!hold)
        return;
    // A size of 0 means the parameter has gone, for example from a renewed board, so it is written
    // again.
    if (m_written && m_board.ParamSize(m_name) > 0)
        return;
    // Fails harmlessly when the parameter is already there.
    m_board.AddParam(m_name, 0);
    std::string stored = m_text;
    // The stored value ends with a NUL byte.
    stored.push_back('\0');
    m_written = m_board.WriteParam(m_name, stored);
}

void KeptParam::Withdraw() {
    BoardHold hold(m_board, std::chrono::steady_clock::now());
    if (hold && m_board.ParamSize(m_name) > 0)
        m_board.DeleteParam(m_name);
    // m_written is cleared even when the hold failed, so the next Flush writes again.
    m_written = false;
}

}  // namespace qv
