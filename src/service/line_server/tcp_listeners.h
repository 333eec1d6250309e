#pragma once

// Standard headers before asio's: asio chooses its frame allocator from what the standard
// library has announced, and every file must make the same choice.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/log_sink.h"

#include <asio/awaitable.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/address.hpp>
#include <asio/ip/tcp.hpp>

namespace qv {

// The listening sockets of one TCP server, one per address, each accepting on the service loop
// and handing every new connection to the server.
class TcpListeners {
  public:
    static constexpr int kBacklog = 100;
    using Accepted = std::function<void(asio::ip::tcp::socket socket)>;

    // `errorPrefix` begins the log line about an address passed over ("Error StartServers: ").
    TcpListeners(asio::io_context& io, LogSink& log, std::string errorPrefix);
    ~TcpListeners();
    TcpListeners(const TcpListeners&) = delete;
    TcpListeners& operator=(const TcpListeners&) = delete;

    // Listens on `port` of each of `addresses`; port 0 lets the system choose one, then used on
    // every address. An address the system does not have is logged and passed over while
    // others remain. Returns an empty string, or why it could not listen (nothing listens then).
    std::string Start(int port, const std::vector<asio::ip::address>& addresses, Accepted accepted);
    // Closes the listening sockets; connections already accepted stay open.
    void Stop();

    bool Running() const { return !m_listeners.empty(); }
    // The port bound, 0 while nothing listens.
    uint16_t Port() const;

  private:
    struct Listener;
    static asio::awaitable<void> AcceptConnections(std::shared_ptr<Listener> listener);

    asio::io_context& m_io;
    LogSink& m_log;
    std::string m_errorPrefix;
    std::vector<std::shared_ptr<Listener>> m_listeners;
};

}  // namespace qv
