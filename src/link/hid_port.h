#pragma once

#include "platform/hid_backend.h"

#include <cstdint>
#include <optional>
#include <string>

namespace qv {

// Which HID device a "Port" setting asks for.
struct HidPortChoice {
    enum class Kind {
        // "USB": the wrapped-text UPS if there is one, else the first HID Power Device UPS.
        Any,
        // "/dev/hidrawN": that device.
        Path,
        // "hid:VVVV:PPPP": the first device with these vendor and product ids (hexadecimal).
        Ids,
    } kind = Kind::Any;
    std::string path;
    uint16_t vendorId = 0;
    uint16_t productId = 0;

    bool Accepts(const HidDeviceInfo& device) const;
    bool operator==(const HidPortChoice&) const = default;
};

// The choice a "Port" setting makes, without regard to case for "USB" and "hid:"; nothing for
// a serial port.
std::optional<HidPortChoice> ParseHidPort(const std::string& port);

// The device to look for whatever "Port" says: a serial port searches as "USB" does, so that a
// UPS is found for the port search.
inline HidPortChoice HidSearchFor(const std::string& port) {
    return ParseHidPort(port).value_or(HidPortChoice{});
}

// "Port" names the USB HID link in any of its forms.
inline bool IsUsbPortSetting(const std::string& port) {
    return ParseHidPort(port).has_value();
}

}  // namespace qv
