/*
 * Wraps a connected socket as one OSCAR conversation: ReadFlap gathers bytes in m_buffer until
 * ParseFlap yields a whole frame, and ReadSignOn and ReadSnac build on it, while WriteSnac wraps a
 * SNAC in a frame through WriteFlap. Every failure goes through FailStep, so the caller sees a
 * std::runtime_error whose text names the peer. The socket is held by reference and has to outlive
 * the connection.
 */
#include "notify/detail/oscar_connection.h"

#include "notify/detail/tcp_steps.h"
#include "notify/oscar_login.h"

#include <random>

namespace qv::oscar {

namespace {

constexpr uint16_t kTlvSignOffReason = 0x09;  // 1: the same number signed on elsewhere
constexpr uint16_t kTlvErrorCode = 0x08;

// Why the server closed the session, from the TLVs of its channel-4 frame.
std::string SignOffText(const std::string& peer, std::string_view data) {
    std::string text = peer + " closed the session";
    auto tlvs = ParseTlvChain(data);
    // A chain that does not parse still yields the bare text instead of a second failure.
    if (!tlvs)
        return text;
    uint16_t code = 0;
    // Only a reason of 1 gets its own text; any other reason falls through to the error-code TLV.
    if (const Tlv* reason = FindTlv(*tlvs, kTlvSignOffReason)) {
        ByteReader(reason->value).ReadU16(code);
        if (code == 1)
            return text + ": the same number signed on elsewhere";
    }
    if (const Tlv* error = FindTlv(*tlvs, kTlvErrorCode)) {
        ByteReader(error->value).ReadU16(code);
        return text + ": " + LoginErrorText(code);
    }
    return text;
}

}  // namespace

OscarConnection::OscarConnection(asio::ip::tcp::socket& socket, std::string peer)
    : m_socket(socket), m_peer(std::move(peer)) {
    // Each connection starts its FLAP sequence at a number of its own.
    std::random_device random;
    // The random_device result is cut to its low 16 bits.
    m_sequence = static_cast<uint16_t>(random());
}

asio::awaitable<Flap> OscarConnection::ReadFlap() {
    for (;;) {
        // Parsing comes first, so a frame already left in the buffer by an earlier read is
        // returned without waiting; only an incomplete parse reads more.
        FlapParse parsed = ParseFlap(m_buffer);
        if (parsed.status == ParseStatus::Complete) {
            // Only the frame's bytes are removed; anything after it stays for the next call.
            m_buffer.erase(0, parsed.consumed);
            co_return std::move(parsed.frame);
        }
        if (parsed.status == ParseStatus::Malformed)
            FailStep(m_peer + " sent a malformed frame");
        co_await ReadSome(m_socket, m_buffer, m_peer);
    }
}

asio::awaitable<void> OscarConnection::ReadSignOn() {
    Flap hello = co_await ReadFlap();
    if (hello.channel != kChannelSignOn)
        FailStep(m_peer + " did not open the session");
}

asio::awaitable<void> OscarConnection::WriteFlap(uint8_t channel, std::string_view data) {
    if (data.size() > kMaxFlapData)
        FailStep("frame too long for " + m_peer);
    // Post-increment: this frame takes the current number and the next one the following, wrapping
    // from 65535 to 0.
    const std::string frame = EncodeFlap(channel, m_sequence++, data);
    co_await WriteAll(m_socket, frame, m_peer);
}

asio::awaitable<void> OscarConnection::WriteSnac(uint16_t family, uint16_t subtype,
                                                 std::string_view data) {
    // Pre-increment: the first SNAC of a connection carries request id 1.
    const std::string snac = EncodeSnac(family, subtype, ++m_requestId, data);
    co_await WriteFlap(kChannelSnac, snac);
}

asio::awaitable<Snac> OscarConnection::ReadSnac(uint16_t family, uint16_t subtype,
                                                uint16_t otherSubtype) {
    for (;;) {
        Flap frame = co_await ReadFlap();
        // A sign-off or frame error ends the wait whatever family is awaited; frames on other
        // channels, such as keep-alives, are skipped.
        if (frame.channel == kChannelSignOff)
            FailStep(SignOffText(m_peer, frame.data));
        if (frame.channel == kChannelError)
            FailStep(m_peer + " reported a frame error");
        if (frame.channel != kChannelSnac)
            continue;
        std::optional<Snac> snac = ParseSnac(frame.data);
        if (!snac)
            FailStep(m_peer + " sent a malformed packet");
        if (snac->family != family)
            continue;
        // An otherSubtype of 0 means none, so subtype 0 can only match as the primary subtype.
        if (snac->subtype == subtype || (otherSubtype != 0 && snac->subtype == otherSubtype)) {
            co_return std::move(*snac);
        }
        // Subtype 1 of the awaited family counts as a refusal whose first two bytes are the code:
        // a family-4 SNAC of subtype 1 with data 00 0E gives "(error 14)".
        if (snac->subtype == 0x01) {
            uint16_t code = 0;
            ByteReader(snac->data).ReadU16(code);
            FailStep(m_peer + " refused the request (error " + std::to_string(code) + ")");
        }
    }
}

}  // namespace qv::oscar
