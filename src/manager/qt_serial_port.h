#pragma once

#include "platform/parmrk_decoder.h"
#include "platform/serial_line.h"
#include "platform/serial_port.h"

#include <QSocketNotifier>
#include <memory>
#include <string>

namespace qv {

// The serial port on the manager's Qt loop: the line opened by OpenSerialLine, watched by socket
// notifiers, so that neither a read nor a write ever waits on the window's thread. Bytes are
// handed on as they arrive, with the driver's error marks decoded; a write the line cannot take
// at once stays pending (SendInProgress) until it can.
class QtSerialPort final : public SerialPort {
  public:
    QtSerialPort() = default;
    ~QtSerialPort() override;
    QtSerialPort(const QtSerialPort&) = delete;
    QtSerialPort& operator=(const QtSerialPort&) = delete;

    void SetListener(Listener* listener) override { m_listener = listener; }
    std::string Open(const std::string& device) override;
    void Close() override;
    bool IsOpen() const override { return m_line.IsOpen(); }
    bool SendInProgress() const override { return !m_pending.empty(); }
    void Write(std::string_view bytes) override;

  private:
    void ReadAvailable();
    void WritePending();
    void Lost(const std::string& error);

    SerialLine m_line;
    std::unique_ptr<QSocketNotifier> m_readable;
    std::unique_ptr<QSocketNotifier> m_writable;
    ParmrkDecoder m_decoder;
    std::string m_pending;
    Listener* m_listener = nullptr;
    // Counts the openings, so that a read finds out when its listener closed the port.
    unsigned m_generation = 0;
};

}  // namespace qv
