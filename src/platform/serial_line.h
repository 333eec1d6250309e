#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qv {

// What one read or write on a non-blocking line moved.
struct LineTransfer {
    size_t bytes = 0;
    // Nothing could be moved now; try when the descriptor is ready again.
    bool wouldBlock = false;
    // The system's message when the line failed (the device went away); empty otherwise. A read
    // of 0 bytes at the end of the line is such a failure too.
    std::string error;
};

// The descriptor of a serial device opened by OpenSerialLine; closed with the object unless
// handed over with Release(). The service gives it to its asio port, the manager watches it for
// readable bytes and decodes them with ParmrkDecoder.
class SerialLine {
  public:
    SerialLine() = default;
    explicit SerialLine(int fd) : m_fd(fd) {}
    ~SerialLine();
    SerialLine(SerialLine&& other) noexcept : m_fd(other.Release()) {}
    SerialLine& operator=(SerialLine&& other) noexcept;
    SerialLine(const SerialLine&) = delete;
    SerialLine& operator=(const SerialLine&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }
    // One non-blocking read into `buffer` (raw bytes, error marks included).
    LineTransfer Read(char* buffer, size_t size) const;
    // One non-blocking write of as much of `bytes` as the line takes now.
    LineTransfer Write(std::string_view bytes) const;
    // Gives up ownership: the caller closes the returned descriptor.
    int Release();

  private:
    int m_fd = -1;
};

struct OpenedSerialLine {
    SerialLine line;
    // Empty on success, else the system's message ("the port is in use by another program"
    // when another program holds the device).
    std::string error;
};

// Opens a serial device at the UPS's line settings for exclusive use: an exclusive lock on the
// device and the terminal's exclusive mode, so that no second program reads the replies;
// 2400 baud, 8 data bits, no parity, 1 stop bit, raw, no flow control, RTS and DTR asserted;
// framing and parity errors and breaks marked in the data (PARMRK). Non-blocking, close-on-exec;
// whatever the device had received before is discarded.
OpenedSerialLine OpenSerialLine(const std::string& device);

}  // namespace qv
