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
    if (m_slave >= 0)
        ::close(m_slave);
}

std::string PseudoTerminal::Open() {
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0)
        return "posix_openpt: " + SystemMessage(errno);
    if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
        return "pseudo-terminal set-up: " + SystemMessage(errno);
    }
    char name[128];
    if (int error = ::ptsname_r(m_master, name, sizeof name); error != 0) {
        return "ptsname: " + SystemMessage(error);
    }
    m_slavePath = name;
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_slave < 0)
        return m_slavePath + ": " + SystemMessage(errno);
    termios settings{};
    if (::tcgetattr(m_slave, &settings) != 0)
        return m_slavePath + ": " + SystemMessage(errno);
    ::cfmakeraw(&settings);
    ::cfsetispeed(&settings, B2400);
    ::cfsetospeed(&settings, B2400);
    settings.c_cflag |= CLOCAL | CREAD;
    if (::tcsetattr(m_slave, TCSANOW, &settings) != 0) {
        return m_slavePath + ": " + SystemMessage(errno);
    }
    return {};
}

int PseudoTerminal::ReleaseMaster() {
    int fd = m_master;
    m_master = -1;
    return fd;
}

}  // namespace qv::sim
