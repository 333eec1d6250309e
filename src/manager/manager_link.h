#pragma once

#include "link/ups_link.h"
#include "link/ups_link_router.h"
#include "manager/board_relay.h"
#include "manager/link_lamps.h"
#include "platform/log_sink.h"
#include "platform/serial_port.h"

#include <functional>

namespace qv {

// The manager's way to the UPS. In relay mode every command is posted to the service. Otherwise
// it goes over the link that "Port" names, lighting the send lamp for every command and the
// receive lamp for every USB reply. The battery test and the cancel are never queued behind a
// busy port: they go only to a serial port that is open and idle, the test also to a USB UPS
// that is present, the cancel never over USB. The shutdown command is logged with debugging on.
class ManagerLink final : public UpsLink {
  public:
    ManagerLink(UpsLinkRouter& router, const SerialPort& serialPort, BoardRelay& relay,
                LinkLamps& lamps, LogSink& log, std::function<bool()> relayMode);

    bool IsUsbPort() const override { return m_router.IsUsbPort(); }
    bool HidDeviceHeld() const override { return m_router.HidDeviceHeld(); }
    void SendCommand(std::string_view text, std::function<void()> done = {}) override;
    void SendCommandToUSB(std::string_view text,
                          std::function<void(std::string reply)> done) override;

  private:
    // Whether the test or the cancel may go out now over the configured link.
    bool ButtonCommandMayGo(std::string_view text) const;

    UpsLinkRouter& m_router;
    const SerialPort& m_serialPort;
    BoardRelay& m_relay;
    LinkLamps& m_lamps;
    LogSink& m_log;
    std::function<bool()> m_relayMode;
};

}  // namespace qv
