/*
 * Opens a pseudo-terminal master whose slave path stands in for a serial device, and reads what
 * arrives on a descriptor.
 */
#include "support/pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <cstdlib>

namespace qv::test {

PseudoTerminal::PseudoTerminal() {
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    // The slave path is usable only after grantpt and unlockpt. On any failure m_devicePath stays
    // empty, so Ok() is false.
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
        return;
    if (const char* name = ::ptsname(m_master))
        m_devicePath = name;
}

PseudoTerminal::~PseudoTerminal() {
    if (m_master >= 0)
        ::close(m_master);
}

bool PseudoTerminal::Send(const std::string& bytes) const {
    return ::write(m_master, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

std::string ReadAvailable(int fd, int timeoutMs) {
    constexpr int kQuietMs = 50;  // a reply written at once may still arrive in pieces
    std::string bytes;
    pollfd readable{fd, POLLIN, 0};
    // The first poll waits up to timeoutMs and later ones 50 ms, so reading stops once 50 ms pass
    // with nothing new.
    for (int wait = timeoutMs; ::poll(&readable, 1, wait) == 1; wait = kQuietMs) {
        char buffer[256];
        ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count <= 0)
            break;
        bytes.append(buffer, static_cast<size_t>(count));
    }
    return bytes;
}

}  // namespace qv::test
