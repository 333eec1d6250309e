#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace qv::sim {

inline constexpr const char* kUsage =
    "usage: qvupssim --pty LINK [--control SOCKET] [--speed N]\n"
    "       qvupssim --hid DESCRIPTOR-FILE [--ids VVVV:PPPP] [--control SOCKET] [--speed N]\n"
    "       qvupssim --version | --help";

struct Options {
    std::string link;            // the symbolic link to the pseudo-terminal's slave
    std::string hidDescriptor;   // or: a HID Power Device with this descriptor, through uhid
    uint16_t vendorId = 0x0001;  // the HID device's ids
    uint16_t productId = 0x0001;
    std::string controlSocket;  // empty: no control socket
    int speed = 1;              // every delay is this many times shorter
    bool version = false;       // only show the program's version
    bool help = false;          // only show the usage
};

// The options from the command line (program name first), or the reason they are wrong.
std::variant<Options, std::string> ParseOptions(const std::vector<std::string>& argv);

}  // namespace qv::sim
