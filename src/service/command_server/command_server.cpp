#include "service/command_server/command_server.h"

#include "platform/process_limits.h"
#include "service/command_server/command_server_host.h"
#include "service/command_server/command_session.h"
#include "service/command_server/echo_gate.h"

#include <algorithm>
#include <array>
#include <asio/buffer.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/ip/udp.hpp>
#include <asio/ip/v6_only.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <chrono>
#include <exception>
#include <type_traits>
#include <vector>

namespace qv {

using asio::ip::tcp;
using asio::ip::udp;

namespace {

// How long accepting pauses after a failure such as running out of file descriptors, so that a
// waiting connection does not keep the loop busy until a descriptor is free again.
constexpr std::chrono::milliseconds kAcceptRetry{100};
constexpr size_t kLargestDatagram = 8192;

// Opens `socket` on every local address: one IPv6 socket that also takes IPv4, or IPv4 alone
// where the system has no IPv6.
template <typename Socket>
std::error_code BindAllAddresses(Socket& socket, uint16_t port) {
    using Protocol = typename Socket::protocol_type;
    using Endpoint = typename Protocol::endpoint;
    std::error_code error;
    Endpoint endpoint(asio::ip::address_v6::any(), port);
    socket.open(Protocol::v6(), error);
    if (!error)
        socket.set_option(asio::ip::v6_only(false), error);
    if (error) {
        std::error_code ignored;
        socket.close(ignored);
        endpoint = Endpoint(asio::ip::address_v4::any(), port);
        socket.open(Protocol::v4(), error);
    }
    if constexpr (std::is_same_v<Socket, tcp::acceptor>) {
        // A restarted server may take its port back while old connections linger in TIME_WAIT.
        if (!error)
            socket.set_option(tcp::acceptor::reuse_address(true), error);
    }
    if (!error)
        socket.bind(endpoint, error);
    return error;
}

bool ValidPort(int port) {
    return port >= 0 && port <= 65535;
}

// The client's address as text; an IPv4 client of the dual-stack socket is shown as IPv4.
std::string PeerAddress(const asio::ip::address& address) {
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()).to_string();
    return address.to_string();
}

}  // namespace

// A listening socket and the state its accepting coroutine checks after every wait: once
// closed, the coroutine ends without touching the server, which may be gone by then.
struct CommandServer::TcpListener {
    explicit TcpListener(asio::io_context& io) : acceptor(io), retry(io) {}
    void Close() {
        open = false;
        std::error_code ignored;
        acceptor.close(ignored);
        retry.cancel();
    }
    tcp::acceptor acceptor;
    asio::steady_timer retry;
    bool open = true;
};

struct CommandServer::UdpListener {
    UdpListener(asio::io_context& io, int echoesPerSecond) : socket(io), gate(echoesPerSecond) {}
    void Close() {
        open = false;
        std::error_code ignored;
        socket.close(ignored);
    }
    udp::socket socket;
    uint16_t port = 0;
    std::array<char, kLargestDatagram> datagram{};
    bool open = true;
    EchoGate gate;
};

CommandServer::CommandServer(asio::io_context& io, CommandServerHost& host,
                             CommandServerLimits limits)
    : m_io(io), m_host(host), m_limits(limits), m_peers(limits.peers), m_idleSweep(io) {}

CommandServer::~CommandServer() {
    StopServers();
}

std::string CommandServer::StartServers(int tcpPort, int udpPort) {
    if (!m_tcp) {
        if (!ValidPort(tcpPort))
            return "invalid TCP port " + std::to_string(tcpPort);
        auto listener = std::make_shared<TcpListener>(m_io);
        std::error_code error =
            BindAllAddresses(listener->acceptor, static_cast<uint16_t>(tcpPort));
        if (!error)
            listener->acceptor.listen(kBacklog, error);
        if (error)
            return "cannot listen on TCP port " + std::to_string(tcpPort) + ": " + error.message();
        m_tcp = listener;
        asio::co_spawn(m_io, AcceptConnections(listener), asio::detached);
    }
    StopUdp();
    if (!ValidPort(udpPort))
        return "invalid UDP port " + std::to_string(udpPort);
    auto listener = std::make_shared<UdpListener>(m_io, m_limits.echoesPerSecond);
    if (std::error_code error =
            BindAllAddresses(listener->socket, static_cast<uint16_t>(udpPort))) {
        return "cannot open UDP port " + std::to_string(udpPort) + ": " + error.message();
    }
    std::error_code ignored;
    listener->port = listener->socket.local_endpoint(ignored).port();
    m_udp = listener;
    asio::co_spawn(m_io, UDPServerUDPRead(listener), asio::detached);
    return {};
}

void CommandServer::StopServers() {
    if (m_tcp) {
        m_tcp->Close();
        m_tcp.reset();
    }
    CloseConnections();
    StopUdp();
}

void CommandServer::CloseConnections() {
    auto sessions = std::move(m_sessions);
    m_sessions.clear();
    for (auto& entry : sessions)
        entry.second->Close();
    m_idleSweep.cancel();
    m_idleSweepArmed = false;
}

void CommandServer::StopUdp() {
    if (m_udp) {
        m_udp->Close();
        m_udp.reset();
    }
}

bool CommandServer::Running() const {
    return m_tcp != nullptr;
}

uint16_t CommandServer::TcpPort() const {
    std::error_code error;
    return m_tcp ? m_tcp->acceptor.local_endpoint(error).port() : 0;
}

uint16_t CommandServer::UdpPort() const {
    std::error_code error;
    return m_udp ? m_udp->socket.local_endpoint(error).port() : 0;
}

asio::awaitable<void> CommandServer::AcceptConnections(std::shared_ptr<TcpListener> listener) {
    for (;;) {
        std::error_code error;
        tcp::socket socket = co_await listener->acceptor.async_accept(
            asio::redirect_error(asio::use_awaitable, error));
        if (!listener->open)
            co_return;
        if (!error) {
            Welcome(std::move(socket));
            continue;
        }
        if (error == asio::error::connection_aborted)
            continue;  // the client left before it was accepted
        // Out of file descriptors or memory: the open connections go on being served, and the
        // waiting ones are taken once some have closed.
        listener->retry.expires_after(kAcceptRetry);
        co_await listener->retry.async_wait(asio::redirect_error(asio::use_awaitable, error));
        if (!listener->open)
            co_return;
    }
}

int CommandServer::ConnectionCap() const {
    int descriptors = OpenFileLimit();
    int spare = descriptors > kDescriptorReserve ? descriptors - kDescriptorReserve : 0;
    return std::min(m_limits.maxConnections, spare);
}

void CommandServer::Welcome(tcp::socket socket) {
    std::error_code error;
    tcp::endpoint remote = socket.remote_endpoint(error);
    if (error)
        return;  // already gone
    std::string peer = PeerAddress(remote.address());
    if (static_cast<int>(m_sessions.size()) >= ConnectionCap()) {
        PeerLog(peer, LogLevel::Error,
                "Error CMDServerConnect: too many connections, closed the one from " + peer);
        socket.close(error);
        return;
    }
    auto session = std::make_shared<CommandSession>(std::move(socket), peer, m_host, *this);
    m_sessions.emplace(session.get(), session);
    ArmIdleSweep();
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

void CommandServer::Forget(const CommandSession* session) {
    m_sessions.erase(session);
}

void CommandServer::ArmIdleSweep() {
    if (m_idleSweepArmed)
        return;
    m_idleSweepArmed = true;
    m_idleSweep.expires_after(m_limits.idleSweep);
    // A cancelled wait ends without touching the server, which may be gone by then.
    m_idleSweep.async_wait([this](const std::error_code& error) {
        if (error)
            return;
        m_idleSweepArmed = false;
        CloseIdleConnections();
        if (!m_sessions.empty())
            ArmIdleSweep();
    });
}

void CommandServer::CloseIdleConnections() {
    auto now = std::chrono::steady_clock::now();
    std::vector<std::shared_ptr<CommandSession>> idle;
    for (const auto& entry : m_sessions) {
        const CommandSession& session = *entry.second;
        auto limit = session.LoggedIn() ? m_limits.idleLoggedIn : m_limits.idleBeforeLogin;
        if (now - session.LastHeard() >= limit)
            idle.push_back(entry.second);
    }
    for (const auto& session : idle)
        session->Close();
}

void CommandServer::PeerLog(const std::string& peer, LogLevel level, std::string_view text) {
    LogSink& log = m_host.Log();
    if (level == LogLevel::Info && !log.Debug())
        return;
    switch (m_peers.AdmitLogLine(peer, std::chrono::steady_clock::now())) {
        case PeerGuard::LogAdmission::Write:
            level == LogLevel::Error ? log.Error(text) : log.Info(text);
            break;
        case PeerGuard::LogAdmission::Summary:
            log.Error("Error CMDServer: too many log lines from " + peer +
                      ", the next ones are not written for a minute");
            break;
        case PeerGuard::LogAdmission::Drop:
            break;
    }
}

asio::awaitable<void> CommandServer::UDPServerUDPRead(std::shared_ptr<UdpListener> listener) {
    for (;;) {
        std::error_code error;
        udp::endpoint sender;
        size_t size = co_await listener->socket.async_receive_from(
            asio::buffer(listener->datagram), sender,
            asio::redirect_error(asio::use_awaitable, error));
        if (!listener->open)
            co_return;
        if (error ||
            !listener->gate.Allow(listener->port, sender.port(), std::chrono::steady_clock::now()))
            continue;
        co_await listener->socket.async_send_to(asio::buffer(listener->datagram.data(), size),
                                                sender,
                                                asio::redirect_error(asio::use_awaitable, error));
        if (!listener->open)
            co_return;
    }
}

}  // namespace qv
