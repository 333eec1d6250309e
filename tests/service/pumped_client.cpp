/*
 * A loopback TCP client that drives the server from the test's own thread. Whenever a socket call
 * would block, it calls the pump callback, which runs the server's loop, then polls the socket for
 * up to a millisecond and retries. Send pushes bytes with non-blocking sends. ReadLine and
 * ReadBytes pull data into m_buffer through Receive and cut their result from its front, so bytes
 * past a line stay for the next read. Receive sets m_ended on end of stream or a hard error, after
 * which every read fails. Each wait gives up after kPatience.
 */
#include "pumped_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>

namespace qv::test {

namespace {

// Far above anything a loopback exchange needs; only a fault reaches it.
constexpr std::chrono::seconds kPatience{20};

// Waits at most 1 ms for `events` on fd and ignores the result, since every caller retries anyway;
// this only keeps the retry loops from spinning flat out.
void WaitReadable(int fd, short events) {
    pollfd entry{fd, events, 0};
    ::poll(&entry, 1, 1);
}

}  // namespace

// The condition is tested before any pump, so one that already holds returns true without running
// the server at all.
bool PumpUntil(const std::function<void()>& pump, const std::function<bool()>& condition) {
    auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        pump();
        ::usleep(200);
    }
    return true;
}

PumpedClient::PumpedClient(uint16_t port, std::function<void()> pump, const char* from)
    : m_pump(std::move(pump)) {
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    if (m_fd >= 0 && (::inet_pton(AF_INET, from, &local.sin_addr) != 1 ||
                      ::bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)) {
        Close();
        return;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The kernel completes the handshake from the listening socket's queue, so this returns
    // before the server's loop has accepted the connection.
    if (m_fd >= 0 && ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        Close();
    }
}

PumpedClient::~PumpedClient() {
    Close();
}

// The source's descriptor is set to -1 so that its destructor does not close the socket now owned
// here.
PumpedClient::PumpedClient(PumpedClient&& other) noexcept
    : m_fd(other.m_fd),
      m_pump(std::move(other.m_pump)),
      m_buffer(std::move(other.m_buffer)),
      m_ended(other.m_ended) {
    other.m_fd = -1;
}

// Resetting to -1 makes a second Close, or the destructor after Close, a no-op.
void PumpedClient::Close() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

// MSG_NOSIGNAL turns a peer that has gone into an error return (false) instead of a signal.
// MSG_DONTWAIT turns a full buffer into EAGAIN, on which the server is pumped so it can drain the
// socket. A partial send trims the view and loops.
bool PumpedClient::Send(std::string_view bytes) {
    auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!bytes.empty()) {
        if (m_fd < 0 || std::chrono::steady_clock::now() > deadline)
            return false;
        ssize_t sent = ::send(m_fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent > 0) {
            bytes.remove_prefix(static_cast<size_t>(sent));
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return false;
        m_pump();
        WaitReadable(m_fd, POLLOUT);
    }
    // This last pump gives the server a turn to read what was just sent before the caller waits
    // for the reply.
    m_pump();
    return true;
}

// Returns true both when bytes arrived and when none had yet (after pumping), so callers keep
// looping. Returns false once the connection has ended, or when there is no socket.
bool PumpedClient::Receive() {
    if (m_fd < 0 || m_ended)
        return false;
    char chunk[65536];
    ssize_t received = ::recv(m_fd, chunk, sizeof chunk, MSG_DONTWAIT);
    if (received > 0) {
        m_buffer.append(chunk, static_cast<size_t>(received));
        return true;
    }
    if (received == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        m_ended = true;
        return false;
    }
    m_pump();
    WaitReadable(m_fd, POLLIN);
    return true;
}

// For example, with the buffer holding "OK\nBEGIN" and ending "\n", the call returns "OK" and
// leaves "BEGIN". The deadline is checked only after a failed search, so a line already buffered
// is returned even when late.
std::optional<std::string> PumpedClient::ReadLine(std::string_view ending) {
    auto deadline = std::chrono::steady_clock::now() + kPatience;
    for (;;) {
        auto end = m_buffer.find(ending);
        if (end != std::string::npos) {
            std::string line = m_buffer.substr(0, end);
            m_buffer.erase(0, end + ending.size());
            return line;
        }
        if (!Receive() || std::chrono::steady_clock::now() > deadline)
            return std::nullopt;
    }
}

std::optional<std::string> PumpedClient::ReadBytes(size_t count) {
    auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (m_buffer.size() < count) {
        if (!Receive() || std::chrono::steady_clock::now() > deadline)
            return std::nullopt;
    }
    std::string bytes = m_buffer.substr(0, count);
    m_buffer.erase(0, count);
    return bytes;
}

// Whatever arrives is discarded until Receive reports the end. A client that never connected gets
// false, because m_ended was never set.
bool PumpedClient::WaitClosed() {
    auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (Receive()) {
        m_buffer.clear();
        if (std::chrono::steady_clock::now() > deadline)
            return false;
    }
    return m_ended;
}

}  // namespace qv::test
