#pragma once

#include "notify/oscar_frames.h"

#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>
#include <string>

namespace qv::oscar {

// One OSCAR connection on a connected socket: reads whole FLAP frames, writes frames with the
// connection's own sequence numbers and SNACs with growing request ids. Every step throws
// std::runtime_error with a text that names the server.
class OscarConnection {
  public:
    OscarConnection(asio::ip::tcp::socket& socket, std::string peer);

    asio::awaitable<Flap> ReadFlap();
    // Waits for the server's opening frame (channel 1).
    asio::awaitable<void> ReadSignOn();
    asio::awaitable<void> WriteFlap(uint8_t channel, std::string_view data);
    asio::awaitable<void> WriteSnac(uint16_t family, uint16_t subtype, std::string_view data);
    // Reads until a SNAC of `family` with `subtype` (or `otherSubtype`, when not 0) arrives,
    // skipping other SNACs and keep-alives. An error SNAC of that family, a sign-off or a
    // frame error throws.
    asio::awaitable<Snac> ReadSnac(uint16_t family, uint16_t subtype, uint16_t otherSubtype = 0);

  private:
    asio::ip::tcp::socket& m_socket;
    std::string m_peer;
    std::string m_buffer;
    uint16_t m_sequence;
    uint32_t m_requestId = 0;
};

}  // namespace qv::oscar
