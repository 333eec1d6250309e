#pragma once

#include "platform/serial_line_port.h"

#include <asio/io_context.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <memory>

namespace qv {

// The serial port on the service's asio loop. The line's descriptor is in the loop's wait set
// only while the port is watched or a write waits for the line: asio's epoll registration wakes
// the loop for every arrival, wanted or not, and at 2400 baud a reply arrives a byte at a time.
class AsioSerialPort final : public SerialLinePort {
  public:
    explicit AsioSerialPort(asio::io_context& io) : m_descriptor(io) {}
    ~AsioSerialPort() override { Close(); }
    AsioSerialPort(const AsioSerialPort&) = delete;
    AsioSerialPort& operator=(const AsioSerialPort&) = delete;

  private:
    void WaitFor(int fd, bool readable, bool writable) override;
    void Register(int fd);
    void Unregister();
    void StartWaits();

    // Borrows the line's descriptor while registered; never closes it.
    asio::posix::stream_descriptor m_descriptor;
    bool m_readable = false;
    bool m_writable = false;
    bool m_readWait = false;
    bool m_writeWait = false;
    // Renewed at each registration: a wait of an earlier one, or of a destroyed port, finds its
    // token expired when it completes.
    std::shared_ptr<int> m_registration;
};

}  // namespace qv
