#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qv::test {

// A TCP client of a server on 127.0.0.1 that runs in the test's own thread: while the client
// waits it calls `pump` (which runs the server's loop), so no second thread is involved. Every
// wait gives up after a generous limit, so a server that never answers fails the test instead of
// hanging it.
class PumpedClient {
  public:
    // Connects from `from`, a loopback address (all of 127.0.0.0/8 is the machine's own).
    PumpedClient(uint16_t port, std::function<void()> pump, const char* from = "127.0.0.1");
    ~PumpedClient();
    PumpedClient(PumpedClient&& other) noexcept;
    PumpedClient(const PumpedClient&) = delete;
    PumpedClient& operator=(const PumpedClient&) = delete;
    PumpedClient& operator=(PumpedClient&&) = delete;

    bool Connected() const { return m_fd >= 0; }
    // Sends every byte (pumping while the socket is full); false when the connection failed.
    bool Send(std::string_view bytes);
    bool SendLine(std::string_view line) { return Send(std::string(line) + "\r\n"); }
    // The next line without its ending (CR LF, or LF for Network UPS Tools' protocol); nothing
    // when the connection ends first.
    std::optional<std::string> ReadLine(std::string_view ending = "\r\n");
    // Exactly `count` bytes; nothing when the connection ends first.
    std::optional<std::string> ReadBytes(size_t count);
    // Whether the server has closed the connection (every byte before the end is dropped).
    bool WaitClosed();
    void Close();

  private:
    // Reads what has arrived into m_buffer; false once the connection has ended.
    bool Receive();

    int m_fd = -1;
    std::function<void()> m_pump;
    std::string m_buffer;
    bool m_ended = false;
};

// Runs `pump` until `condition` holds or the same generous limit passes.
bool PumpUntil(const std::function<void()>& pump, const std::function<bool()>& condition);

}  // namespace qv::test
