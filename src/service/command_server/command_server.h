#pragma once

// Standard headers before asio's: asio chooses its frame allocator from what the standard
// library has announced, and every file must make the same choice.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/log_sink.h"
#include "service/line_server/connection_table.h"
#include "service/line_server/tcp_listeners.h"
#include "service/network_guard/network_guard.h"

#include <asio/awaitable.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/address.hpp>
#include <asio/ip/tcp.hpp>

namespace qv {

class CommandServerHost;

// What one client may take of the command server, and the UDP echo's rate.
struct CommandServerLimits : ConnectionLimits {
    // UDP echoes sent at most each second.
    int echoesPerSecond = 100;
};

// The network servers of the service: the TCP command server (greeting, command table, login
// table) and the UDP echo. Everything runs on the service loop, one coroutine per connection,
// so the commands are serialized with the service's timers without locks. Listens on the
// addresses it is given; the unspecified IPv6 address takes IPv4 as well where the system has
// IPv6 (else IPv4's is used).
class CommandServer {
  public:
    static constexpr int kBacklog = TcpListeners::kBacklog;
    static constexpr int kDescriptorReserve = ConnectionTable::kDescriptorReserve;

    CommandServer(asio::io_context& io, CommandServerHost& host, NetworkGuard& guard,
                  CommandServerLimits limits = {});
    // Stops the servers; the host must still be alive.
    ~CommandServer();
    CommandServer(const CommandServer&) = delete;
    CommandServer& operator=(const CommandServer&) = delete;

    // Starts the command server on `tcpPort` of each of `addresses` unless it already runs (a
    // changed port or address takes effect after a stop), then replaces the UDP echo by one on
    // `udpPort` of the same addresses. Port 0 lets the system choose one, then used on every
    // address. Returns an empty string, or the reason a server could not start.
    std::string StartServers(int tcpPort, int udpPort,
                             const std::vector<asio::ip::address>& addresses);
    // Stops both servers and closes every connection.
    void StopServers();
    // Closes every connection and keeps listening: the logins they hold are no longer valid.
    void CloseConnections();
    void SetMaxConnections(int count) { m_connections.SetMaxConnections(count); }

    bool Running() const { return m_tcp.Running(); }
    int ConnectionCount() const { return m_connections.Count(); }
    // The ports bound, 0 for a server that does not run.
    uint16_t TcpPort() const { return m_tcp.Port(); }
    uint16_t UdpPort() const;

  private:
    struct UdpListener;

    std::string StartUdp(int port, const std::vector<asio::ip::address>& addresses);
    void Welcome(asio::ip::tcp::socket socket);
    asio::awaitable<void> UDPServerUDPRead(std::shared_ptr<UdpListener> listener);
    void StopUdp();

    asio::io_context& m_io;
    CommandServerHost& m_host;
    int m_echoesPerSecond;
    TcpListeners m_tcp;
    // The login table: every open connection, which holds its own login state.
    ConnectionTable m_connections;
    std::vector<std::shared_ptr<UdpListener>> m_udp;
};

}  // namespace qv
