#pragma once

// Standard headers before asio's: asio chooses its frame allocator from what the standard
// library has announced, and every file must make the same choice.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "service/network_guard/guarded_connections.h"
#include "service/network_guard/network_guard.h"

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

namespace qv {

class LineConnection;

// What one server's clients may take; the limits it shares with the service's other network
// servers are in the NetworkGuard.
struct ConnectionLimits {
    // Open connections at most ("Max Connections"); the next one is closed at once. The
    // descriptors the service itself needs are kept free whatever this says.
    int maxConnections = 100;
    // A connection that runs no command for this long is closed.
    std::chrono::milliseconds idleBeforeLogin = std::chrono::seconds(60);
    std::chrono::milliseconds idleLoggedIn = std::chrono::minutes(15);
    // How often the idle connections are looked for while any is open.
    std::chrono::milliseconds idleSweep = std::chrono::seconds(1);
};

// The open connections of one server, on the service loop. Each takes a slot of the guard when
// it opens and gives it back when it closes; once the slots for connections without a login
// are taken, the one of them that has waited longest, on whichever server, gives way to a
// newcomer; a connection idle past its limit is closed.
class ConnectionTable final : public GuardedConnections {
  public:
    // Descriptors kept free for the countdown's end, the log and the histories.
    static constexpr int kDescriptorReserve = 64;

    struct Admission {
        std::string peer;  // the client's address as the log shows it
        std::string key;   // what the network limits count it by
    };

    // `operation` names the server's connection handling in its log lines ("CMDServerConnect").
    ConnectionTable(asio::io_context& io, NetworkGuard& guard, ConnectionLimits limits,
                    std::string operation);
    // Closes every connection.
    ~ConnectionTable();
    ConnectionTable(const ConnectionTable&) = delete;
    ConnectionTable& operator=(const ConnectionTable&) = delete;

    void SetMaxConnections(int count) { m_limits.maxConnections = count; }

    // Takes a slot for the client of `socket`, which has logged in already when its server
    // needs no login. Nothing when it is refused: the refusal is logged and the socket closed.
    std::optional<Admission> Admit(asio::ip::tcp::socket& socket, bool loggedIn);
    // Serves an admitted connection until it closes.
    void Add(std::shared_ptr<LineConnection> connection);
    // Called once by each connection as it closes: gives its slot back.
    void Forget(const LineConnection& connection);
    // Closes every connection.
    void CloseAll();

    int Count() const { return static_cast<int>(m_connections.size()); }
    // Calls `visit` with every open connection.
    template <typename Visit>
    void ForEach(Visit visit) const {
        for (const auto& entry : m_connections)
            visit(*entry.second);
    }
    NetworkGuard& Guard() { return m_guard; }
    const std::string& Operation() const { return m_operation; }

    std::optional<Clock::time_point> OldestAnonymous() const override;
    void CloseOldestAnonymous() override;

  private:
    // How many connections may be open now.
    int ConnectionCap() const;
    void ArmIdleSweep();
    void CloseIdleConnections();
    LineConnection* FindOldestAnonymous() const;

    NetworkGuard& m_guard;
    ConnectionLimits m_limits;
    std::string m_operation;
    asio::steady_timer m_idleSweep;
    bool m_idleSweepArmed = false;
    std::unordered_map<const LineConnection*, std::shared_ptr<LineConnection>> m_connections;
};

}  // namespace qv
