#pragma once

// Standard headers before asio's: asio chooses its frame allocator from what the standard
// library has announced, and every file must make the same choice.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/line_server/connection_table.h"
#include "service/line_server/tcp_listeners.h"
#include "service/network_guard/network_guard.h"
#include "service/nut_server/nut_queries.h"

#include <asio/io_context.hpp>
#include <asio/ip/address.hpp>
#include <asio/ip/tcp.hpp>

namespace qv {

class NutServerHost;
class NutSession;

// Who the server is to its clients: the name and description of its one UPS, and the one user
// who may command it (no user or no password: nobody may).
struct NutIdentity {
    std::string upsName;
    std::string upsDescription;
    std::string user;
    std::string password;

    bool operator==(const NutIdentity&) const = default;
};

// Why `name` cannot be the UPS's name in the protocol (one word of letters, digits, ".", "_"
// and "-", as clients write it in "NAME@host"); empty when it can.
std::string NutUpsNameProblem(std::string_view name);

// The server for clients of Network UPS Tools' network protocol (upsc, upsmon, upscmd, PyNUT
// and the many programs built on them): anyone may read the UPS, the configured user may log
// in as a machine that draws power from it, command it and force its shutdown. Runs on the
// service loop, one coroutine per connection, and shares the guard's limits with the command
// server.
class NutServer final : private NutUpsSource {
  public:
    NutServer(asio::io_context& io, NutServerHost& host, NetworkGuard& guard,
              ConnectionLimits limits = {});
    ~NutServer();
    NutServer(const NutServer&) = delete;
    NutServer& operator=(const NutServer&) = delete;

    // Listens on `port` of each of `addresses` unless it already listens (a changed port or
    // address takes effect after a stop); port 0 lets the system choose one. Returns an empty
    // string, or the reason it could not.
    std::string Start(int port, const std::vector<asio::ip::address>& addresses);
    // Stops listening and closes every connection.
    void Stop();
    // A changed user or password ends every connection, so that no check or login made under
    // the old ones lasts.
    void SetIdentity(NutIdentity identity);
    const NutIdentity& Identity() const { return m_identity; }
    void SetMaxConnections(int count) { m_connections.SetMaxConnections(count); }

    bool Running() const { return m_tcp.Running(); }
    uint16_t Port() const { return m_tcp.Port(); }
    int ConnectionCount() const { return m_connections.Count(); }

    // The addresses of the clients logged in to the UPS that have not declared themselves its
    // primary: the machines that draw power from it and shut down on its signal.
    std::vector<std::string> Secondaries() const;
    // Called whenever a client that had logged in leaves (LOGOUT, or the connection ends).
    void OnLogout(std::function<void()> left) { m_onLogout = std::move(left); }

  private:
    friend class NutSession;

    void Welcome(asio::ip::tcp::socket socket);
    void CloseConnections();
    // A logged-in session is leaving.
    void LoggedOut();
    template <typename Visit>
    void ForEachSession(Visit visit) const;

    // What the requests that change nothing read.
    std::string_view UpsName() const override { return m_identity.upsName; }
    std::string_view UpsDescription() const override { return m_identity.upsDescription; }
    std::optional<NutUpsView> Ups() const override;
    int NumLogins() const override;
    std::vector<std::string> Clients() const override;

    NutServerHost& m_host;
    NutIdentity m_identity;
    TcpListeners m_tcp;
    ConnectionTable m_connections;
    std::function<void()> m_onLogout;
};

}  // namespace qv
