/*
 * Test clients for servers on the loopback address. LineClient is a TCP connection bound to a
 * chosen local source address, with a receive buffer from which whole lines or fixed byte counts
 * are taken within a time limit. UdpExchange sends one datagram and waits for one answer. Fill is
 * the only reader of the TCP socket and marks the end of the stream once recv returns zero or
 * fails. A failed socket, bind or connect leaves the descriptor at -1, which every later call
 * treats as a closed client.
 */
#include "support/line_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cstring>

namespace qv::test {

namespace {

sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

bool Readable(int fd, std::chrono::milliseconds limit) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(limit.count())) > 0;
}

}  // namespace

LineClient::LineClient(int port, const char* from) {
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    // Binding to `from` before connecting decides the address the server sees the connection come
    // from; the zeroed port lets the system choose the local port.
    if (m_fd >= 0 && (::inet_pton(AF_INET, from, &local.sin_addr) != 1 ||
                      ::bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)) {
        Close();
        return;
    }
    sockaddr_in address = Loopback(port);
    if (m_fd >= 0 && ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        Close();
    }
}

LineClient::~LineClient() {
    Close();
}

void LineClient::Close() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void LineClient::SendBytes(const std::string& bytes) {
    size_t sent = 0;
    while (m_fd >= 0 && sent < bytes.size()) {
        // MSG_NOSIGNAL turns a send to a closed peer into an error return instead of SIGPIPE; an
        // error or a zero return stops sending without notice.
        ssize_t n = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<size_t>(n);
    }
}

bool LineClient::Fill(std::chrono::milliseconds limit) {
    if (m_fd < 0 || m_eof || !Readable(m_fd, limit))
        return false;
    char buffer[65536];
    ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
    if (n <= 0) {
        m_eof = true;
        return false;
    }
    m_buffer.append(buffer, static_cast<size_t>(n));
    return true;
}

std::optional<std::string> LineClient::ReadLine(std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        auto end = m_buffer.find('\n');
        if (end != std::string::npos) {
            std::string line = m_buffer.substr(0, end);
            m_buffer.erase(0, end + 1);
            // A trailing carriage return is dropped, so "OK\r\n" and "OK\n" both read as "OK".
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            return line;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // The remaining time is worked out again on each turn, so several partial receives share
        // one overall limit.
        if (left.count() <= 0 || !Fill(left))
            return std::nullopt;
    }
}

std::optional<std::string> LineClient::ReadBytes(size_t count, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (m_buffer.size() < count) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !Fill(left))
            return std::nullopt;
    }
    std::string bytes = m_buffer.substr(0, count);
    m_buffer.erase(0, count);
    return bytes;
}

bool LineClient::ClosedByPeer(std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!m_eof) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        // Fill returns false on a timeout, with no socket, or at the end of the stream; only the
        // first two give up here, while the end of the stream ends the loop with true.
        if (!Fill(left) && !m_eof)
            return false;
    }
    return true;
}

std::optional<std::string> UdpExchange(int port, const std::string& datagram,
                                       std::chrono::milliseconds limit) {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = Loopback(port);
    ::sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&address),
             sizeof address);
    std::optional<std::string> answer;
    if (Readable(fd, limit)) {
        char buffer[8192];
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n >= 0)
            answer = std::string(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return answer;
}

std::string LengthPrefix(int32_t length) {
    // The length goes out as four big-endian bytes; for example, 5 becomes 00 00 00 05.
    uint32_t network = htonl(static_cast<uint32_t>(length));
    return std::string(reinterpret_cast<const char*>(&network), 4);
}

}  // namespace qv::test
