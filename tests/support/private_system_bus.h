#pragma once

#include "platform/child_process.h"
#include "support/temp_dir.h"

#include <memory>
#include <optional>
#include <string>

namespace qv::test {

// A private system bus: dbus-daemon with a minimal configuration in a temporary directory. While
// the object lives, DBUS_SYSTEM_BUS_ADDRESS names it (or whatever UseBus set); the previous
// value comes back when it dies.
class PrivateSystemBus {
  public:
    PrivateSystemBus();
    ~PrivateSystemBus();
    PrivateSystemBus(const PrivateSystemBus&) = delete;
    PrivateSystemBus& operator=(const PrivateSystemBus&) = delete;

    // "" once the bus runs, else why not (no dbus-daemon on this machine, its complaint).
    const std::string& Error() const { return m_error; }
    // No dbus-daemon on this machine: tests that need the bus skip.
    bool DaemonMissing() const { return m_daemonMissing; }
    const std::string& Address() const { return m_address; }
    // Points DBUS_SYSTEM_BUS_ADDRESS at another address (a bus that is not there).
    static void UseBus(const std::string& address);
    // An address in the bus's directory where no bus listens.
    std::string MissingBus() const { return "unix:path=" + m_dir.File("no-bus-here"); }

  private:
    TempDir m_dir;
    std::optional<std::string> m_previousAddress;
    std::unique_ptr<ChildProcess> m_daemon;
    std::string m_address;
    std::string m_error;
    bool m_daemonMissing = false;
};

}  // namespace qv::test
