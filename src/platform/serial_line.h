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
    SerialLine(SerialLine&& other) noexcept;
    SerialLine& operator=(SerialLine&& other) noexcept;
    SerialLine(const SerialLine&) = delete;
    SerialLine& operator=(const SerialLine&) = delete;

    // Closing puts back the line settings the device had before it was opened, so that a
    // port tried and left behaves as its own program set it up.
    bool IsOpen() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }
    // One non-blocking read into `buffer` (raw bytes, error marks included).
    LineTransfer Read(char* buffer, size_t size) const;
    // One non-blocking write of as much of `bytes` as the line takes now.
    LineTransfer Write(std::string_view bytes) const;
    // Gives up ownership: the caller closes the returned descriptor (the line's settings are
    // not put back then).
    int Release();
    // Keeps the line settings to put back at the close (termios bytes).
    void KeepSettings(std::string settings) { m_savedSettings = std::move(settings); }

  private:
    void Close();

    int m_fd = -1;
    std::string m_savedSettings;
};

struct OpenedSerialLine {
    SerialLine line;
    // Empty on success, else the system's message ("the port is in use by another program"
    // when another program holds the device).
    std::string error;
};

// Opens a serial device at the UPS's line settings for exclusive use: refused while a UUCP lock
// file of a living process names it (/run/lock/LCK..NAME, as terminal programs and modem tools
// leave them); an exclusive lock on the device and the terminal's exclusive mode, so that no
// second program reads the replies;
// 2400 baud, 8 data bits, no parity, 1 stop bit, raw, no flow control, RTS and DTR asserted;
// framing and parity errors and breaks marked in the data (PARMRK). Non-blocking, close-on-exec;
// whatever the device had received before is discarded.
OpenedSerialLine OpenSerialLine(const std::string& device);

// Another process that holds `device` open, as "process PID (NAME)"; empty when none is seen (a
// process of another user is seen only by root). A port some program uses is no UPS's to try.
std::string ProcessHoldingDevice(const std::string& device);

// The living process whose UUCP lock file in `lockDirectory` names `device`'s node, as
// "process PID (LOCK-FILE)"; empty when there is none or its process has gone.
std::string LockFileHolder(const std::string& device,
                           const std::string& lockDirectory = "/run/lock");

}  // namespace qv
