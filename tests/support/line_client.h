#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace qv::test {

// A TCP client on loopback for line protocols: lines out with LF, lines in without CR LF.
class LineClient {
  public:
    // Connects to 127.0.0.1:port from `from`, a loopback address (all of 127.0.0.0/8 is the
    // machine's own).
    explicit LineClient(int port, const char* from = "127.0.0.1");
    ~LineClient();
    LineClient(const LineClient&) = delete;
    LineClient& operator=(const LineClient&) = delete;

    bool Connected() const { return m_fd >= 0; }
    void Send(const std::string& line) { SendBytes(line + "\n"); }
    void SendBytes(const std::string& bytes);
    // The next line without its CR LF; nothing when the connection closed or nothing came.
    std::optional<std::string> ReadLine(std::chrono::milliseconds limit = std::chrono::seconds(5));
    // Exactly `count` bytes, or nothing.
    std::optional<std::string> ReadBytes(size_t count,
                                         std::chrono::milliseconds limit = std::chrono::seconds(5));
    // The peer closed the connection (read gives end of file) within `limit`.
    bool ClosedByPeer(std::chrono::milliseconds limit = std::chrono::seconds(5));
    void Close();

  private:
    bool Fill(std::chrono::milliseconds limit);

    int m_fd = -1;
    std::string m_buffer;
    bool m_eof = false;
};

// Sends one datagram to a loopback port and returns the answer, or nothing.
std::optional<std::string> UdpExchange(int port, const std::string& datagram,
                                       std::chrono::milliseconds limit = std::chrono::seconds(5));

// The 4-byte big-endian length that precedes a transferred file.
std::string LengthPrefix(int32_t length);

}  // namespace qv::test
