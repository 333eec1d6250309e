/*
 * Runs the listener for NUT clients and keeps the table of their sessions. It also serves as the
 * NutUpsSource that the read-only queries read. Start hands each accepted socket to Welcome, which
 * asks the shared connection table to admit it, registers a NutSession and starts it. Sessions
 * call back through LoggedOut and read the identity. Counts of logins, clients and secondaries are
 * recomputed on each call by walking the table. Changing the user or password, or stopping, closes
 * every connection.
 */
#include "service/nut_server/nut_server.h"

#include "service/nut_server/nut_server_host.h"
#include "service/nut_server/nut_session.h"

#include <exception>

namespace qv {

std::string NutUpsNameProblem(std::string_view name) {
    constexpr size_t kLongestName = 64;
    const std::string quoted = "\"NUT UPS Name\" \"" + std::string(name) + "\"";
    // "my ups" fails on its blank, while a 65-character name fails on length before any character
    // is checked. Each problem text quotes the setting's label and the rejected value.
    if (name.empty() || name.size() > kLongestName)
        return quoted + " is to be 1 to 64 characters long";
    for (char c : name) {
        bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '_' || c == '-';
        if (!allowed)
            return quoted + " may hold only letters, digits, \".\", \"_\" and \"-\"";
    }
    return {};
}

NutServer::NutServer(asio::io_context& io, NutServerHost& host, NetworkGuard& guard,
                     ConnectionLimits limits)
    : m_host(host),
      m_tcp(io, host.Log(), "Error StartNutServer: "),
      m_connections(io, guard, limits, "NutServerConnect") {}

NutServer::~NutServer() {
    Stop();
}

std::string NutServer::Start(int port, const std::vector<asio::ip::address>& addresses) {
    if (addresses.empty())
        return "no address to listen on";
    // A second Start while listening reports success without applying the new port or addresses.
    if (m_tcp.Running())
        return {};
    return m_tcp.Start(port, addresses,
                       [this](asio::ip::tcp::socket socket) { Welcome(std::move(socket)); });
}

void NutServer::Stop() {
    // Listening stops before the connections close, so no new session is admitted while the
    // existing ones are torn down.
    m_tcp.Stop();
    CloseConnections();
}

void NutServer::CloseConnections() {
    m_connections.CloseAll();
}

void NutServer::SetIdentity(NutIdentity identity) {
    // Only the user and password count here: a new UPS name or description alone keeps connections
    // open.
    bool credentialsChanged =
        identity.user != m_identity.user || identity.password != m_identity.password;
    m_identity = std::move(identity);
    if (credentialsChanged)
        CloseConnections();
}

void NutServer::Welcome(asio::ip::tcp::socket socket) {
    // Reading needs no login: a client counts as logged in once its password was checked.
    auto admitted = m_connections.Admit(socket, false);
    if (!admitted)
        return;
    auto session =
        std::make_shared<NutSession>(std::move(socket), std::move(admitted->peer),
                                     std::move(admitted->key), m_host, *this, m_connections);
    // The session enters the table before Connect, so it is counted and can be closed even if
    // Connect throws.
    m_connections.Add(session);
    try {
        session->Connect();
    } catch (const std::exception& e) {
        m_host.Log().Error(std::string("Error NutServerConnect: ") + e.what());
        session->Close();
    } catch (...) {
        m_host.Log().Error("Error NutServerConnect: unknown failure");
        session->Close();
    }
}

void NutServer::LoggedOut() {
    if (m_onLogout)
        m_onLogout();
}

template <typename Visit>
void NutServer::ForEachSession(Visit visit) const {
    // The table holds this server's sessions only.
    m_connections.ForEach([&](const LineConnection& connection) {
        visit(static_cast<const NutSession&>(connection));
    });
}

std::optional<NutUpsView> NutServer::Ups() const {
    return m_host.UpsNow();
}

int NutServer::NumLogins() const {
    int logins = 0;
    // A session counts only once LOGIN has succeeded. A password checked only for INSTCMD, PRIMARY
    // or FSD does not set DrawsPower.
    ForEachSession([&](const NutSession& session) { logins += session.DrawsPower() ? 1 : 0; });
    return logins;
}

std::vector<std::string> NutServer::Clients() const {
    std::vector<std::string> clients;
    ForEachSession([&](const NutSession& session) {
        if (session.DrawsPower())
            clients.push_back(session.Peer());
    });
    return clients;
}

std::vector<std::string> NutServer::Secondaries() const {
    std::vector<std::string> secondaries;
    ForEachSession([&](const NutSession& session) {
        // A client that claimed primary is left out even while it is logged in.
        if (session.DrawsPower() && !session.Primary())
            secondaries.push_back(session.Peer());
    });
    return secondaries;
}

}  // namespace qv
