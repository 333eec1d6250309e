#pragma once

#include "platform/serial_line_port.h"

#include <QSocketNotifier>
#include <memory>

namespace qv {

// The serial port on the manager's Qt loop: the line watched by socket notifiers, so that
// neither a read nor a write ever waits on the window's thread.
class QtSerialPort final : public SerialLinePort {
  public:
    QtSerialPort() = default;
    ~QtSerialPort() override;
    QtSerialPort(const QtSerialPort&) = delete;
    QtSerialPort& operator=(const QtSerialPort&) = delete;

  private:
    void WaitFor(int fd, bool readable, bool writable) override;

    std::unique_ptr<QSocketNotifier> m_readable;
    std::unique_ptr<QSocketNotifier> m_writable;
};

}  // namespace qv
