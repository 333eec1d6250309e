/*
 * Starts a private dbus-daemon from a configuration written into its own temporary directory, then
 * points DBUS_SYSTEM_BUS_ADDRESS at the address the daemon prints; the destructor puts the
 * variable back as it was. When the daemon cannot start, or prints no full line, the constructor
 * returns with m_error set and leaves the variable untouched.
 */
#include "support/private_system_bus.h"

#include <cstdlib>

namespace qv::test {

using namespace std::chrono_literals;

PrivateSystemBus::PrivateSystemBus() {
    // Saved before any change, so the destructor can restore it, or unset the variable when it was
    // absent.
    if (const char* previous = std::getenv("DBUS_SYSTEM_BUS_ADDRESS"))
        m_previousAddress = previous;
    WriteFile(m_dir.File("bus.conf"),
              "<busconfig>\n"
              "  <type>system</type>\n"
              "  <listen>unix:path=" +
                  m_dir.File("bus") +
                  "</listen>\n"
                  "  <auth>EXTERNAL</auth>\n"
                  "  <policy context=\"default\">\n"
                  "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                  "    <allow eavesdrop=\"true\"/>\n"
                  "    <allow own=\"*\"/>\n"
                  "  </policy>\n"
                  "</busconfig>\n");
    m_daemon = std::make_unique<ChildProcess>(
        std::vector<std::string>{"dbus-daemon", "--config-file=" + m_dir.File("bus.conf"),
                                 "--nofork", "--print-address"},
        ChildOptions(ChildOutput::Pipe));
    if (!m_daemon->Started()) {
        m_daemonMissing = true;
        m_error = "no dbus-daemon: " + m_daemon->Error();
        return;
    }
    std::string address;
    // --print-address makes the daemon write its address as one line. Output is gathered until a
    // newline arrives or a read stops giving data, and each read waits up to 10 s.
    while (address.find('\n') == std::string::npos &&
           m_daemon->ReadOutput(address, 10s) == ReadStatus::Data) {
    }
    if (address.find('\n') == std::string::npos) {
        m_error = "dbus-daemon said: " + address;
        return;
    }
    m_address = address.substr(0, address.find('\n'));
    UseBus(m_address);
}

PrivateSystemBus::~PrivateSystemBus() {
    if (m_previousAddress) {
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", m_previousAddress->c_str(), 1);
    } else {
        ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }
}

void PrivateSystemBus::UseBus(const std::string& address) {
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
}

}  // namespace qv::test
