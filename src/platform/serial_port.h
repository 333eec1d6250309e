#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace qv {

// A serial port at the UPS's line settings (2400 baud, 8 data bits, no parity, 1 stop bit, no
// flow control, RTS and DTR asserted), opened for exclusive use. Reading runs by itself once the
// port is open; what arrives goes to the listener on the owner's loop.
// A framing or parity error or a break among received bytes. A damaged byte still shows that
// the device sent something; a break (a zero byte with a framing error) is what a line held low
// gives, with no device behind it.
enum class LineError { None, Break, DamagedByte };

// Bytes that follow others closely may reach the listener together, up to this long after they
// arrived (a reply at 2400 baud then costs a few wake-ups rather than one a byte); a receiver
// that waits for the line to stay quiet waits longer than this.
inline constexpr std::chrono::milliseconds kSerialGatherTime{50};

class SerialPort {
  public:
    class Listener {
      public:
        virtual ~Listener() = default;
        // Bytes as they arrived (zero bytes included), without the ones the line reported
        // damaged; `error` tells whether there were any.
        virtual void OnReceived(std::string_view bytes, LineError error) = 0;
        // The device went away (read error, hang-up): the port has closed itself.
        virtual void OnLost(const std::string& error) = 0;
    };

    virtual ~SerialPort() = default;
    virtual void SetListener(Listener* listener) = 0;
    // Opens the device path; an empty string on success, else the system's message.
    virtual std::string Open(const std::string& device) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // A write has been handed to the port and has not yet been taken by the device.
    virtual bool SendInProgress() const = 0;
    virtual void Write(std::string_view bytes) = 0;
};

// The device path of a "Port" setting: "COMn" names /dev/ttyS(n-1), a value starting with "/"
// is a device path; anything else names no serial device (empty result).
std::string SerialDevicePath(std::string_view portSetting);

}  // namespace qv
