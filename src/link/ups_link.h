#pragma once

#include "shared/ups_commands.h"

#include <functional>
#include <string>
#include <string_view>

namespace qv {

// The configured link to the UPS, as the poll step and the other senders of commands see it.
class UpsLink : public UpsCommands {
  public:
    // "Port" names the USB HID link: "USB" (without regard to case), a hidraw device or
    // "hid:VVVV:PPPP".
    virtual bool IsUsbPort() const = 0;
    // A HID device is held for the UPS.
    virtual bool HidDeviceHeld() const = 0;
    // Exchanges a command with the USB UPS; `done` gets the trimmed reply, empty when none.
    virtual void SendCommandToUSB(std::string_view text,
                                  std::function<void(std::string reply)> done) = 0;
};

// Keeps the poll timer disarmed while a send is under way (a send disables it for the length of
// the call and enables it again at the end).
class PollTimerHold {
  public:
    virtual ~PollTimerHold() = default;
    virtual void Hold() = 0;
    virtual void Release() = 0;
};

}  // namespace qv
