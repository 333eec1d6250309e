/*
 * Runs the command server's listeners on the service's asio loop. Accepted TCP sockets are
 * admitted through the connection tracker and become sessions. One UDP socket per listen address
 * echoes each datagram to its sender when that listener's echo gate allows it. StartServers leaves
 * a running TCP listener as it is but always rebuilds the UDP sockets, and StopServers closes
 * listeners, sessions and UDP sockets. Each UDP listener is shared between the server's list and
 * its read coroutine, so closing one only marks it, and the coroutine ends when it next wakes.
 */
#include "service/command_server/command_server.h"

#include "service/command_server/command_server_host.h"
#include "service/command_server/command_session.h"
#include "service/command_server/echo_gate.h"
#include "service/line_server/socket_bind.h"

#include <array>
#include <asio/buffer.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/ip/udp.hpp>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>
#include <chrono>
#include <exception>

namespace qv {

using asio::ip::tcp;
using asio::ip::udp;

namespace {

// The size of each listener's receive buffer; an echo sends back at most this many bytes.
constexpr size_t kLargestDatagram = 8192;

}  // namespace

struct CommandServer::UdpListener {
    UdpListener(asio::io_context& io, int echoesPerSecond) : socket(io), gate(echoesPerSecond) {}
    void Close() {
        // The flag is cleared before the socket closes so that the coroutine, woken by the close,
        // sees it and ends instead of waiting again.
        open = false;
        std::error_code ignored;
        socket.close(ignored);
    }
    udp::socket socket;
    uint16_t port = 0;
    // One buffer per listener serves both the receive and its echo, so each listener handles one
    // datagram at a time.
    std::array<char, kLargestDatagram> datagram{};
    bool open = true;
    EchoGate gate;
};

CommandServer::CommandServer(asio::io_context& io, CommandServerHost& host, NetworkGuard& guard,
                             CommandServerLimits limits)
    : m_io(io),
      m_host(host),
      m_echoesPerSecond(limits.echoesPerSecond),
      m_tcp(io, host.Log(), "Error StartServers: "),
      m_connections(io, guard, limits, "CMDServerConnect") {}

CommandServer::~CommandServer() {
    StopServers();
}

std::string CommandServer::StartServers(int tcpPort, int udpPort,
                                        const std::vector<asio::ip::address>& addresses) {
    if (addresses.empty())
        return "no address to listen on";
    // A running TCP listener keeps its port and addresses on a repeated call; only the UDP side is
    // rebuilt below.
    if (!m_tcp.Running()) {
        std::string error = m_tcp.Start(tcpPort, addresses,
                                        [this](tcp::socket socket) { Welcome(std::move(socket)); });
        if (!error.empty())
            return error;
    }
    StopUdp();
    return StartUdp(udpPort, addresses);
}

std::string CommandServer::StartUdp(int port, const std::vector<asio::ip::address>& addresses) {
    if (!ValidPort(port))
        return "invalid UDP port " + std::to_string(port);
    std::string skipped;
    for (const auto& address : addresses) {
        auto listener = std::make_shared<UdpListener>(m_io, m_echoesPerSecond);
        std::error_code error = Bind(listener->socket, address, static_cast<uint16_t>(port));
        std::string failure =
            "cannot open UDP port " + Where(address, port) + ": " + error.message();
        // An address Unavailable accepts is logged and skipped. Any other bind error closes the
        // UDP listeners opened so far and returns the failure.
        if (error && Unavailable(error)) {
            skipped = failure;
            m_host.Log().Error("Error StartServers: " + failure);
            continue;
        }
        if (error) {
            StopUdp();
            return failure;
        }
        listener->port = listener->socket.local_endpoint(error).port();
        // From the first bind on, `port` is the port actually bound, so a request for port 0 makes
        // every later address reuse the port the system chose for the first one.
        port = listener->port;
        m_udp.push_back(listener);
        asio::co_spawn(m_io, UDPServerUDPRead(listener), asio::detached);
    }
    // The last skip reason is returned only when no address was bound; some skipped addresses
    // still count as success.
    return m_udp.empty() ? skipped : std::string();
}

void CommandServer::StopServers() {
    m_tcp.Stop();
    CloseConnections();
    StopUdp();
}

void CommandServer::CloseConnections() {
    m_connections.CloseAll();
}

void CommandServer::StopUdp() {
    for (auto& listener : m_udp)
        listener->Close();
    m_udp.clear();
}

uint16_t CommandServer::UdpPort() const {
    return m_udp.empty() ? 0 : m_udp.front()->port;
}

void CommandServer::Welcome(tcp::socket socket) {
    // With no server password set, clients start out logged in.
    const bool loggedIn = m_host.ServerPassword().empty();
    auto admitted = m_connections.Admit(socket, loggedIn);
    // When Admit refuses, nothing more is done with the socket here.
    if (!admitted)
        return;
    auto session =
        std::make_shared<CommandSession>(std::move(socket), std::move(admitted->peer),
                                         std::move(admitted->key), loggedIn, m_host, m_connections);
    m_connections.Add(session);
    // A failure in CMDServerConnect is logged and closes only that session, so it does not reach
    // the loop.
    try {
        session->CMDServerConnect();
    } catch (const std::exception& e) {
        m_host.Log().Error(std::string("Error CMDServerConnect: ") + e.what());
        session->Close();
    } catch (...) {
        m_host.Log().Error("Error CMDServerConnect: unknown failure");
        session->Close();
    }
}

asio::awaitable<void> CommandServer::UDPServerUDPRead(std::shared_ptr<UdpListener> listener) {
    for (;;) {
        std::error_code error;
        udp::endpoint sender;
        size_t size = co_await listener->socket.async_receive_from(
            asio::buffer(listener->datagram), sender,
            asio::redirect_error(asio::use_awaitable, error));
        // The open flag, not the error code, decides whether to end, because the close completes
        // the pending receive and the coroutine still holds the listener.
        if (!listener->open)
            co_return;
        // Receive errors and datagrams the gate refuses are dropped, and the loop waits for the
        // next datagram.
        if (error ||
            !listener->gate.Allow(listener->port, sender.port(), std::chrono::steady_clock::now()))
            continue;
        // The echo is awaited before the next receive because both use the same buffer; a send
        // error is ignored.
        co_await listener->socket.async_send_to(asio::buffer(listener->datagram.data(), size),
                                                sender,
                                                asio::redirect_error(asio::use_awaitable, error));
        if (!listener->open)
            co_return;
    }
}

}  // namespace qv
