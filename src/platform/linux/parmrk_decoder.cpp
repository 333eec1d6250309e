/*
 * Removes the markers that a terminal driver in PARMRK mode puts into serial input, and reports
 * what they signalled. m_state carries across calls, so a marker split between two reads is still
 * recognised. A doubled 0xFF becomes one 0xFF, and 0xFF 0x00 0x00 marks a break. 0xFF 0x00
 * followed by any other byte marks a byte received with an error. For example, 0x41 0xFF 0xFF 0xFF
 * 0x00 0x00 yields the data "A\xFF" and the error Break.
 */
#include "platform/parmrk_decoder.h"

namespace qv {

ParmrkDecoder::Result ParmrkDecoder::Decode(std::string_view raw) {
    Result result;
    for (char c : raw) {
        auto byte = static_cast<unsigned char>(c);
        switch (m_state) {
            case State::Plain:
                if (byte == 0xFF) {
                    m_state = State::AfterFF;
                } else {
                    result.data.push_back(c);
                }
                break;
            case State::AfterFF:
                if (byte == 0xFF) {
                    result.data.push_back(c);
                    m_state = State::Plain;
                } else if (byte == 0x00) {
                    m_state = State::AfterFF00;
                } else {
                    // Not a mark the driver makes; keep both bytes as received.
                    result.data.push_back('\xFF');
                    result.data.push_back(c);
                    m_state = State::Plain;
                }
                break;
            // A damaged byte outranks a break: a later break in the same block does not replace
            // DamagedByte.
            case State::AfterFF00:
                // The damaged byte itself is dropped with its block.
                if (byte != 0)
                    result.error = LineError::DamagedByte;
                else if (result.error == LineError::None)
                    result.error = LineError::Break;
                m_state = State::Plain;
                break;
        }
    }
    return result;
}

}  // namespace qv
