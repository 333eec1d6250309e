#include "service/command_server/command_server.h"

#include "platform/process_limits.h"
#include "service/command_server/command_server_host.h"
#include "service/command_server/command_session.h"
#include "service/command_server/echo_gate.h"
#include "service/network_guard/peer_key.h"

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
#include <cerrno>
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

// Opens `socket` on `address`: the unspecified IPv6 address takes IPv4 as well, or becomes
// IPv4's where the system has no IPv6; any other IPv6 address takes IPv6 alone.
template <typename Socket>
std::error_code Bind(Socket& socket, const asio::ip::address& address, uint16_t port) {
    using Protocol = typename Socket::protocol_type;
    using Endpoint = typename Protocol::endpoint;
    std::error_code error;
    Endpoint endpoint(address, port);
    socket.open(endpoint.protocol(), error);
    if (!error && address.is_v6())
        socket.set_option(asio::ip::v6_only(!address.is_unspecified()), error);
    if (error && address.is_v6() && address.is_unspecified()) {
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

std::string RefusalLine(ConnectionSlots::Admission admission, const std::string& peer) {
    if (admission == ConnectionSlots::Admission::AddressFull)
        return "Error CMDServerConnect: too many connections from " + peer + ", closed the newest";
    return "Error CMDServerConnect: too many connections, closed the one from " + peer;
}

// An address the system does not have (IPv6 switched off, an address given to another
// machine) is passed over while others remain.
bool Unavailable(const std::error_code& error) {
    return error.value() == EADDRNOTAVAIL || error == asio::error::address_family_not_supported;
}

std::string Where(const asio::ip::address& address, int port) {
    return std::to_string(port) + " of " + address.to_string();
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

CommandServer::CommandServer(asio::io_context& io, CommandServerHost& host, NetworkGuard& guard,
                             CommandServerLimits limits)
    : m_io(io), m_host(host), m_guard(guard), m_limits(limits), m_idleSweep(io) {}

CommandServer::~CommandServer() {
    StopServers();
}

std::string CommandServer::StartServers(int tcpPort, int udpPort,
                                        const std::vector<asio::ip::address>& addresses) {
    if (addresses.empty())
        return "no address to listen on";
    if (m_tcp.empty()) {
        if (std::string error = StartTcp(tcpPort, addresses); !error.empty())
            return error;
    }
    StopUdp();
    return StartUdp(udpPort, addresses);
}

std::string CommandServer::StartTcp(int port, const std::vector<asio::ip::address>& addresses) {
    if (!ValidPort(port))
        return "invalid TCP port " + std::to_string(port);
    std::string skipped;
    for (const auto& address : addresses) {
        auto listener = std::make_shared<TcpListener>(m_io);
        std::error_code error = Bind(listener->acceptor, address, static_cast<uint16_t>(port));
        if (!error)
            listener->acceptor.listen(kBacklog, error);
        std::string failure =
            "cannot listen on TCP port " + Where(address, port) + ": " + error.message();
        if (error && Unavailable(error)) {
            skipped = failure;
            m_host.Log().Error("Error StartServers: " + failure);
            continue;
        }
        if (error) {
            StopTcp();
            return failure;
        }
        // The port the system chose for the first address serves the others too.
        port = listener->acceptor.local_endpoint(error).port();
        m_tcp.push_back(listener);
        asio::co_spawn(m_io, AcceptConnections(listener), asio::detached);
    }
    return m_tcp.empty() ? skipped : std::string();
}

std::string CommandServer::StartUdp(int port, const std::vector<asio::ip::address>& addresses) {
    if (!ValidPort(port))
        return "invalid UDP port " + std::to_string(port);
    std::string skipped;
    for (const auto& address : addresses) {
        auto listener = std::make_shared<UdpListener>(m_io, m_limits.echoesPerSecond);
        std::error_code error = Bind(listener->socket, address, static_cast<uint16_t>(port));
        std::string failure =
            "cannot open UDP port " + Where(address, port) + ": " + error.message();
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
        port = listener->port;
        m_udp.push_back(listener);
        asio::co_spawn(m_io, UDPServerUDPRead(listener), asio::detached);
    }
    return m_udp.empty() ? skipped : std::string();
}

void CommandServer::StopServers() {
    StopTcp();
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

void CommandServer::StopTcp() {
    for (auto& listener : m_tcp)
        listener->Close();
    m_tcp.clear();
}

void CommandServer::StopUdp() {
    for (auto& listener : m_udp)
        listener->Close();
    m_udp.clear();
}

bool CommandServer::Running() const {
    return !m_tcp.empty();
}

uint16_t CommandServer::TcpPort() const {
    std::error_code error;
    return m_tcp.empty() ? 0 : m_tcp.front()->acceptor.local_endpoint(error).port();
}

uint16_t CommandServer::UdpPort() const {
    return m_udp.empty() ? 0 : m_udp.front()->port;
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
    std::string peer = PeerText(remote.address());
    std::string key = PeerKey(remote.address());
    const bool loggedIn = m_host.ServerPassword().empty();
    using Admission = ConnectionSlots::Admission;
    Admission admission = m_guard.Slots().Admit(key, ConnectionCap(), loggedIn);
    if (admission == Admission::ServerFull || admission == Admission::AddressFull) {
        m_guard.Log(key, LogLevel::Error, RefusalLine(admission, peer),
                    LogBudget::Kind::RefusedConnection);
        socket.close(error);
        return;
    }
    if (admission == Admission::AdmittedInPlaceOfOldest)
        CloseOldestAnonymous();
    auto session = std::make_shared<CommandSession>(std::move(socket), std::move(peer),
                                                    std::move(key), loggedIn, m_host, *this);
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

void CommandServer::CloseOldestAnonymous() {
    std::shared_ptr<CommandSession> oldest;
    for (const auto& entry : m_sessions) {
        const auto& session = entry.second;
        if (!session->CountedLoggedIn() &&
            (!oldest || session->ConnectedAt() < oldest->ConnectedAt())) {
            oldest = session;
        }
    }
    if (!oldest)
        return;
    m_guard.Log(oldest->Key(), LogLevel::Error,
                "Error CMDServerConnect: closed the connection from " + oldest->Peer() +
                    ", which had not logged in, to make room for a newer one",
                LogBudget::Kind::RefusedConnection);
    oldest->Close();
}

// Called once for each session, when it closes.
void CommandServer::Forget(const CommandSession* session) {
    m_sessions.erase(session);
    m_guard.Slots().Release(session->Key(), session->CountedLoggedIn());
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
