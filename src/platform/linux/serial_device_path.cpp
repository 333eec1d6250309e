/*
 * Turns a port setting into a Linux device path. An absolute path is used as given, and "COMn" in
 * any letter case maps to /dev/ttyS(n-1), so "com1" gives "/dev/ttyS0" and "COM10" gives
 * "/dev/ttyS9". Anything else, such as "COM0" or "COM1x", gives an empty string.
 */
#include "platform/serial_port.h"

#include <charconv>

namespace qv {

std::string SerialDevicePath(std::string_view portSetting) {
    if (!portSetting.empty() && portSetting.front() == '/')
        return std::string(portSetting);
    if (portSetting.size() > 3 && (portSetting[0] == 'C' || portSetting[0] == 'c') &&
        (portSetting[1] == 'O' || portSetting[1] == 'o') &&
        (portSetting[2] == 'M' || portSetting[2] == 'm')) {
        int number = 0;
        auto digits = portSetting.substr(3);
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        if (error == std::errc() && end == digits.data() + digits.size() && number >= 1) {
            return "/dev/ttyS" + std::to_string(number - 1);
        }
    }
    return {};
}

}  // namespace qv
