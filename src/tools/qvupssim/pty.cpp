/*
 * Creates a pseudo-terminal pair through posix_openpt, grantpt and unlockpt, records the slave's
 * path, and configures the slave raw at 2400 baud through a descriptor that is closed again at
 * once. Only the master is kept; the destructor closes it unless ReleaseMaster has handed it over.
 * Each failing step returns a message naming the call and its system error, and leaves the master
 * open for the destructor.
 */
#include "tools/qvupssim/pty.h"

#include "platform/file_io.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>

namespace qv::sim {

PseudoTerminal::~PseudoTerminal() {
    if (m_master >= 0)
        ::close(m_master);
}

std::string PseudoTerminal::Open() {
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0)
        return "posix_openpt: " + SystemMessage(errno);
    if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
        return "pseudo-terminal set-up: " + SystemMessage(errno);
    }
    char name[128];
    // ptsname_r returns its error number instead of setting errno.
    if (int error = ::ptsname_r(m_master, name, sizeof name); error != 0) {
        return "ptsname: " + SystemMessage(error);
    }
    m_slavePath = name;
    int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0)
        return m_slavePath + ": " + SystemMessage(errno);
    termios settings{};
    bool configured = ::tcgetattr(slave, &settings) == 0;
    if (configured) {
        ::cfmakeraw(&settings);
        ::cfsetispeed(&settings, B2400);
        ::cfsetospeed(&settings, B2400);
        // CLOCAL ignores modem control lines and CREAD enables the receiver.
        settings.c_cflag |= CLOCAL | CREAD;
        configured = ::tcsetattr(slave, TCSANOW, &settings) == 0;
    }
    // The message is built before close so that close cannot change errno first.
    std::string error = configured ? "" : m_slavePath + ": " + SystemMessage(errno);
    ::close(slave);
    return error;
}

int PseudoTerminal::ReleaseMaster() {
    int fd = m_master;
    // Resetting to -1 keeps the destructor from closing a descriptor the caller now owns.
    m_master = -1;
    return fd;
}

}  // namespace qv::sim
