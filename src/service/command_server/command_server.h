#pragma once

// Standard headers before asio's: asio chooses its frame allocator from what the standard
// library has announced, and every file must make the same choice.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include <vector>

#include "platform/log_sink.h"
#include "service/network_guard/network_guard.h"

#include <asio/awaitable.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/address.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

namespace qv {

class CommandServerHost;
class CommandSession;

// What one client may take of the server; the limits it shares with the service's other
// network servers are in the NetworkGuard.
struct CommandServerLimits {
    // Open connections at most ("Max Connections"); the next one is closed at once. The
    // descriptors the service itself needs are kept free whatever this says.
    int maxConnections = 100;
    // A connection that runs no command for this long is closed.
    std::chrono::milliseconds idleBeforeLogin = std::chrono::seconds(60);
    std::chrono::milliseconds idleLoggedIn = std::chrono::minutes(15);
    // How often the idle connections are looked for while any is open.
    std::chrono::milliseconds idleSweep = std::chrono::seconds(1);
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
    static constexpr int kBacklog = 100;
    // Descriptors kept free for the countdown's end, the log and the histories.
    static constexpr int kDescriptorReserve = 64;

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
    void SetMaxConnections(int count) { m_limits.maxConnections = count; }

    bool Running() const;
    int ConnectionCount() const { return static_cast<int>(m_sessions.size()); }
    // The ports bound, 0 for a server that does not run.
    uint16_t TcpPort() const;
    uint16_t UdpPort() const;

  private:
    friend class CommandSession;
    struct TcpListener;
    struct UdpListener;

    std::string StartTcp(int port, const std::vector<asio::ip::address>& addresses);
    std::string StartUdp(int port, const std::vector<asio::ip::address>& addresses);
    asio::awaitable<void> AcceptConnections(std::shared_ptr<TcpListener> listener);
    void Welcome(asio::ip::tcp::socket socket);
    // How many connections may be open now.
    int ConnectionCap() const;
    // Makes room for a newcomer: the connection that has waited longest without logging in goes.
    void CloseOldestAnonymous();
    asio::awaitable<void> UDPServerUDPRead(std::shared_ptr<UdpListener> listener);
    void StopTcp();
    void StopUdp();
    // Removes a closed connection from the login table and gives back its slot.
    void Forget(const CommandSession* session);
    void ArmIdleSweep();
    void CloseIdleConnections();

    asio::io_context& m_io;
    CommandServerHost& m_host;
    NetworkGuard& m_guard;
    CommandServerLimits m_limits;
    asio::steady_timer m_idleSweep;
    bool m_idleSweepArmed = false;
    std::vector<std::shared_ptr<TcpListener>> m_tcp;
    std::vector<std::shared_ptr<UdpListener>> m_udp;
    // The login table: every open connection, which holds its own login state.
    std::unordered_map<const CommandSession*, std::shared_ptr<CommandSession>> m_sessions;
};

}  // namespace qv
