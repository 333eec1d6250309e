#pragma once

#include <string_view>

namespace qv::test {

// The whole reply to Help, byte for byte.
inline constexpr std::string_view kHelpReply =
    "100 Help follows\r\n"
    "CANCEL\r\n"
    "  Cancel Shutdown Server UPS\r\n"
    "\r\n"
    "DATA\r\n"
    "  Give Data from UPS\r\n"
    "\r\n"
    "DOWN\r\n"
    "  Shutdown Server UPS\r\n"
    "\r\n"
    "GETEV\r\n"
    "  Give Events Settings\r\n"
    "\r\n"
    "GETSCH\r\n"
    "  Give Tasks of Scheduler\r\n"
    "\r\n"
    "Help\r\n"
    "  Displays commands that the servers supports.\r\n"
    "\r\n"
    "LOGIN\r\n"
    "  Login on Server with password\r\n"
    "\r\n"
    "QUIT\r\n"
    "  Close Server Connection\r\n"
    "\r\n"
    "SETEV\r\n"
    "  Set Events Settings\r\n"
    "\r\n"
    "SETSCH\r\n"
    "  Set Tasks of Scheduler\r\n"
    "\r\n"
    "TEST\r\n"
    "  Run Test Diagnostics\r\n"
    "\r\n"
    "TIMEOUT\r\n"
    "\r\n"
    "VERSION\r\n"
    "\r\n"
    ".\r\n";

}  // namespace qv::test
