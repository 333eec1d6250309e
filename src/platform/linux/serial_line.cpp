#include "platform/serial_line.h"

#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>
#include <utility>

namespace qv {

namespace {

// Raw 2400 baud 8N1, no flow control, errors marked in the data (INPCK + PARMRK).
bool ConfigureLine(int fd) {
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0)
        return false;
    ::cfmakeraw(&tio);
    tio.c_iflag &= ~static_cast<tcflag_t>(IGNPAR | IGNBRK | BRKINT | ISTRIP | IXON | IXOFF);
    tio.c_iflag |= INPCK | PARMRK;
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CREAD | CLOCAL;
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    ::cfsetispeed(&tio, B2400);
    ::cfsetospeed(&tio, B2400);
    return ::tcsetattr(fd, TCSANOW, &tio) == 0;
}

LineTransfer TransferOf(ssize_t result, const char* endOfLine) {
    if (result > 0)
        return {static_cast<size_t>(result), false, {}};
    if (result == 0)
        return {0, false, endOfLine};
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
        return {0, true, {}};
    return {0, false, SystemMessage(errno)};
}

}  // namespace

SerialLine::~SerialLine() {
    if (m_fd >= 0)
        ::close(m_fd);
}

SerialLine& SerialLine::operator=(SerialLine&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = other.Release();
    }
    return *this;
}

int SerialLine::Release() {
    return std::exchange(m_fd, -1);
}

LineTransfer SerialLine::Read(char* buffer, size_t size) const {
    return TransferOf(::read(m_fd, buffer, size), "the device has gone away");
}

LineTransfer SerialLine::Write(std::string_view bytes) const {
    if (bytes.empty())
        return {};
    return TransferOf(::write(m_fd, bytes.data(), bytes.size()), "the device took no bytes");
}

OpenedSerialLine OpenSerialLine(const std::string& device) {
    SerialLine line(::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!line.IsOpen())
        return {{}, SystemMessage(errno)};
    if (::flock(line.Fd(), LOCK_EX | LOCK_NB) != 0 || ::ioctl(line.Fd(), TIOCEXCL) != 0) {
        return {
            {},
            errno == EWOULDBLOCK ? "the port is in use by another program" : SystemMessage(errno)};
    }
    if (!ConfigureLine(line.Fd()))
        return {{}, SystemMessage(errno)};
    ::tcflush(line.Fd(), TCIOFLUSH);  // bytes left from before the port was opened are stale
    int lines = TIOCM_RTS | TIOCM_DTR;
    (void)::ioctl(line.Fd(), TIOCMBIS, &lines);  // pseudo-terminals have no modem lines
    return {std::move(line), {}};
}

}  // namespace qv
