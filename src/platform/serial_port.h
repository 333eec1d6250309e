#pragma once

#include <string>
#include <string_view>

namespace qv {

// A framing or parity error or a break among received bytes. A damaged byte still shows that
// the device sent something; a break (a zero byte with a framing error) is what a line held low
// gives, with no device behind it.
enum class LineError { None, Break, DamagedByte };

// A serial port at the UPS's line settings (2400 baud, 8 data bits, no parity, 1 stop bit, no
// flow control, RTS and DTR asserted), opened for exclusive use. What arrives goes to the
// listener on the owner's loop: at once while the port is watched, which wakes the loop for the
// arrival, else when the owner collects it. Every wake-up costs the machine more than the work
// it does, so a receiver that knows when bytes are due collects them then instead.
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
    // Whether arrivals are handed over as they come; an unwatched port keeps them in the driver
    // until Collect. Every opening starts watched.
    virtual void Watch(bool on) = 0;
    // Hands what the driver holds now to the listener; nothing when it holds nothing.
    virtual void Collect() = 0;
};

// The device path of a "Port" setting: "COMn" names /dev/ttyS(n-1), a value starting with "/"
// is a device path; anything else names no serial device (empty result).
std::string SerialDevicePath(std::string_view portSetting);

}  // namespace qv
