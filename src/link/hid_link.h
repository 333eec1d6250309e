#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace qv {

// The USB HID link: the device held for the UPS and one command exchange at a time.
class HidLink {
  public:
    virtual ~HidLink() = default;
    virtual bool DeviceHeld() const = 0;
    // Exchanges one command with the held device (SendCommandToUSB); `done` gets the reply,
    // empty when there is none, at the latest after the exchange's time limit.
    virtual void Exchange(std::string_view command,
                          std::function<void(std::string reply)> done) = 0;
};

}  // namespace qv
