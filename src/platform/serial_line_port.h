#pragma once

#include "platform/parmrk_decoder.h"
#include "platform/serial_line.h"
#include "platform/serial_port.h"

#include <string>
#include <string_view>

namespace qv {

// A serial port over a line opened by OpenSerialLine, on a loop that tells it when the line is
// ready: the reading, writing and error decoding that the service's and the manager's ports
// share. Bytes are handed on with the driver's error marks decoded; a write the line cannot take
// at once stays pending (SendInProgress) until it can. Nothing ever waits on the loop's thread.
// A subclass hooks the line to its loop; its destructor closes the port first.
class SerialLinePort : public SerialPort {
  public:
    void SetListener(Listener* listener) override { m_listener = listener; }
    std::string Open(const std::string& device) override;
    void Close() override;
    bool IsOpen() const override { return m_line.IsOpen(); }
    bool SendInProgress() const override { return !m_pending.empty(); }
    void Write(std::string_view bytes) override;
    void Watch(bool on) override;
    void Collect() override;

  protected:
    // Which readiness of the line's descriptor the loop should report, through Readable() and
    // Writable(), from now on; told again whenever that changes, and with both false before the
    // descriptor is closed.
    virtual void WaitFor(int fd, bool readable, bool writable) = 0;
    void Readable() { Collect(); }
    void Writable();

  private:
    void WritePending();
    void Update();
    void Lost(const std::string& error);

    SerialLine m_line;
    ParmrkDecoder m_decoder;
    std::string m_pending;
    Listener* m_listener = nullptr;
    bool m_watched = true;
    // Counts the openings, so that a read finds out when its listener closed the port.
    unsigned m_generation = 0;
};

}  // namespace qv
