/*
 * Keeps one server's open connections, keyed by their own address, lets new clients in through the
 * guard's shared slots and closes the idle ones on a repeating timer. Admit asks the guard for a
 * slot under the current cap, Add then stores the admitted connection and arms the sweep, and each
 * connection calls Forget as it closes, which drops it from the map and releases its slot. The
 * guard can call OldestAnonymous and CloseOldestAnonymous on every enrolled table when a newcomer
 * without a login needs room.
 */
#include "service/line_server/connection_table.h"

#include "platform/process_limits.h"
#include "service/line_server/line_connection.h"
#include "service/network_guard/peer_key.h"

#include <algorithm>
#include <vector>

namespace qv {

ConnectionTable::ConnectionTable(asio::io_context& io, NetworkGuard& guard, ConnectionLimits limits,
                                 std::string operation)
    : m_guard(guard), m_limits(limits), m_operation(std::move(operation)), m_idleSweep(io) {
    // Enrolled for the table's whole life, so the guard can ask it to make room; the destructor
    // withdraws it.
    m_guard.Enrol(*this);
}

ConnectionTable::~ConnectionTable() {
    // Closing comes before Withdraw because each Close calls Forget, which releases the slot
    // through the guard.
    CloseAll();
    m_guard.Withdraw(*this);
}

int ConnectionTable::ConnectionCap() const {
    int descriptors = OpenFileLimit();
    // With a descriptor limit of 1024, spare is 960 and the cap is the smaller of maxConnections
    // and 960; a limit of 64 or less gives a cap of 0.
    int spare = descriptors > kDescriptorReserve ? descriptors - kDescriptorReserve : 0;
    return std::min(m_limits.maxConnections, spare);
}

std::optional<ConnectionTable::Admission> ConnectionTable::Admit(asio::ip::tcp::socket& socket,
                                                                 bool loggedIn) {
    std::error_code error;
    asio::ip::tcp::endpoint remote = socket.remote_endpoint(error);
    if (error)
        return std::nullopt;  // already gone
    Admission admitted{PeerText(remote.address()), PeerKey(remote.address())};
    using Slots = ConnectionSlots::Admission;
    Slots admission = m_guard.Slots().Admit(admitted.key, ConnectionCap(), loggedIn);
    // Only these two answers close the socket; any other answer admits the client.
    if (admission == Slots::ServerFull || admission == Slots::AddressFull) {
        std::string line = "Error " + m_operation + ": too many connections";
        line += admission == Slots::AddressFull ? " from " + admitted.peer + ", closed the newest"
                                                : ", closed the one from " + admitted.peer;
        m_guard.Log(admitted.key, LogLevel::Error, line, LogBudget::Kind::RefusedConnection);
        socket.close(error);
        return std::nullopt;
    }
    // The client took a slot past the anonymous ones, so the guard closes the oldest connection
    // without a login, which may be on another server.
    if (admission == Slots::AdmittedInPlaceOfOldest)
        m_guard.MakeRoom();
    return admitted;
}

void ConnectionTable::Add(std::shared_ptr<LineConnection> connection) {
    const LineConnection* key = connection.get();
    m_connections.emplace(key, std::move(connection));
    ArmIdleSweep();
}

void ConnectionTable::Forget(const LineConnection& connection) {
    m_connections.erase(&connection);
    m_guard.Slots().Release(connection.Key(), connection.CountedLoggedIn());
}

void ConnectionTable::CloseAll() {
    // Moved out first because each Close calls Forget, which erases from m_connections; the moved
    // map also keeps each connection alive through its Close.
    auto connections = std::move(m_connections);
    m_connections.clear();
    for (auto& entry : connections)
        entry.second->Close();
    m_idleSweep.cancel();
    m_idleSweepArmed = false;
}

LineConnection* ConnectionTable::FindOldestAnonymous() const {
    LineConnection* oldest = nullptr;
    for (const auto& entry : m_connections) {
        LineConnection* connection = entry.second.get();
        if (!connection->CountedLoggedIn() &&
            (!oldest || connection->ConnectedAt() < oldest->ConnectedAt())) {
            oldest = connection;
        }
    }
    return oldest;
}

std::optional<GuardedConnections::Clock::time_point> ConnectionTable::OldestAnonymous() const {
    const LineConnection* oldest = FindOldestAnonymous();
    if (!oldest)
        return std::nullopt;
    return oldest->ConnectedAt();
}

void ConnectionTable::CloseOldestAnonymous() {
    LineConnection* oldest = FindOldestAnonymous();
    if (!oldest)
        return;
    m_guard.Log(oldest->Key(), LogLevel::Error,
                "Error " + m_operation + ": closed the connection from " + oldest->Peer() +
                    ", which had not logged in, to make room for a newer one",
                LogBudget::Kind::RefusedConnection);
    oldest->Close();
}

void ConnectionTable::ArmIdleSweep() {
    // At most one wait is pending; a sweep that stopped on an empty table is armed again by the
    // next Add.
    if (m_idleSweepArmed)
        return;
    m_idleSweepArmed = true;
    m_idleSweep.expires_after(m_limits.idleSweep);
    // A cancelled wait ends without touching the table, which may be gone by then.
    m_idleSweep.async_wait([this](const std::error_code& error) {
        if (error)
            return;
        m_idleSweepArmed = false;
        CloseIdleConnections();
        if (!m_connections.empty())
            ArmIdleSweep();
    });
}

void ConnectionTable::CloseIdleConnections() {
    auto now = LineConnection::Clock::now();
    // Collected before closing, since each Close calls Forget, which erases from the map being
    // walked.
    std::vector<std::shared_ptr<LineConnection>> idle;
    for (const auto& entry : m_connections) {
        const LineConnection& connection = *entry.second;
        // The limit follows LoggedIn, not whether the slot counts as logged in.
        auto limit = connection.LoggedIn() ? m_limits.idleLoggedIn : m_limits.idleBeforeLogin;
        if (now - connection.LastHeard() >= limit)
            idle.push_back(entry.second);
    }
    for (const auto& connection : idle)
        connection->Close();
}

}  // namespace qv
