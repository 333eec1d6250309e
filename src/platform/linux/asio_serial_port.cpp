#include "platform/linux/asio_serial_port.h"

#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <asio/write.hpp>
#include <cerrno>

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

}  // namespace

AsioSerialPort::AsioSerialPort(asio::io_context& io) : m_port(io) {}

AsioSerialPort::~AsioSerialPort() {
    Close();
}

std::string AsioSerialPort::Open(const std::string& device) {
    Close();
    int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return SystemMessage(errno);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ioctl(fd, TIOCEXCL) != 0) {
        std::string error =
            errno == EWOULDBLOCK ? "the port is in use by another program" : SystemMessage(errno);
        ::close(fd);
        return error;
    }
    if (!ConfigureLine(fd)) {
        std::string error = SystemMessage(errno);
        ::close(fd);
        return error;
    }
    ::tcflush(fd, TCIOFLUSH);  // bytes left from before the port was opened are stale
    int lines = TIOCM_RTS | TIOCM_DTR;
    (void)::ioctl(fd, TIOCMBIS, &lines);  // pseudo-terminals have no modem lines
    std::error_code error;
    m_port.assign(fd, error);
    if (error) {
        ::close(fd);
        return error.message();
    }
    m_decoder = ParmrkDecoder{};
    StartRead();
    return {};
}

void AsioSerialPort::Close() {
    m_generation = std::make_shared<int>(0);
    m_pending.clear();
    if (m_port.is_open()) {
        std::error_code ignored;
        m_port.close(ignored);
    }
}

void AsioSerialPort::Write(std::string_view bytes) {
    if (!m_port.is_open())
        return;
    m_pending.emplace_back(bytes);
    if (m_pending.size() == 1)
        StartWrite();
}

void AsioSerialPort::StartWrite() {
    std::weak_ptr<int> generation = m_generation;
    asio::async_write(m_port, asio::buffer(m_pending.front()),
                      [this, generation](const std::error_code& error, size_t) {
                          if (generation.expired())
                              return;
                          if (error) {
                              Lost(error.message());
                              return;
                          }
                          m_pending.pop_front();
                          if (!m_pending.empty())
                              StartWrite();
                      });
}

void AsioSerialPort::StartRead() {
    std::weak_ptr<int> generation = m_generation;
    m_port.async_read_some(
        asio::buffer(m_buffer), [this, generation](const std::error_code& error, size_t n) {
            if (generation.expired())
                return;
            if (error) {
                Lost(error.message());
                return;
            }
            auto decoded = m_decoder.Decode({m_buffer.data(), n});
            if (m_listener && (!decoded.data.empty() || decoded.error != LineError::None)) {
                m_listener->OnReceived(decoded.data, decoded.error);
            }
            if (!generation.expired())
                StartRead();
        });
}

void AsioSerialPort::Lost(const std::string& error) {
    Close();
    if (m_listener)
        m_listener->OnLost(error);
}

}  // namespace qv
