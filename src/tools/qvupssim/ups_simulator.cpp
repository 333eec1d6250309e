/*
 * Turns commands from the computer into replies: Receive records and applies each command before
 * anything else, then ReplyTo picks the reply, with the control socket's overrides replacing the
 * simulated status and information text.
 */
#include "tools/qvupssim/ups_simulator.h"

#include "link/ups_protocol.h"
#include "tools/qvupssim/reply_format.h"

namespace qv::sim {

std::optional<std::string> UpsSimulator::Receive(std::string_view command, ModelTime now) {
    m_received.emplace_back(command);
    // Applied before the silence check, so a silenced UPS still starts tests and shutdowns.
    m_model.Apply(command, now);
    if (m_silent)
        return std::nullopt;
    return ReplyTo(command, now);
}

std::optional<std::string> UpsSimulator::ReplyTo(std::string_view command, ModelTime now) {
    if (command == kStatusRequest) {
        if (m_statusOverride)
            return *m_statusOverride + "\r";
        return FormatStatus(m_model.Read(now));
    }
    if (command == kInfoRequest) {
        if (m_infoOverride)
            return *m_infoOverride + "\r";
        return std::string(kInfoReply);
    }
    if (command == kRatingCommand)
        return std::string(kRatingReply);
    return std::nullopt;
}

}  // namespace qv::sim
