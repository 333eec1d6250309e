#pragma once

#include "link/hid_link.h"
#include "link/serial_link.h"
#include "link/ups_link.h"
#include "platform/log_sink.h"

#include <string>

namespace qv {

// Sends each command over the link that "Port" names: the USB HID link for "USB", the serial
// link otherwise. The poll timer stays disarmed while a send is under way.
class UpsLinkRouter final : public UpsLink {
  public:
    // `logCommands`: each command but the status request gets a "Command to UPS: " information
    // line (the service's log has it, the desktop manager's does not).
    UpsLinkRouter(SerialLink& serial, HidLink& hid, PollTimerHold& pollTimer, LogSink& log,
                  bool logCommands = true);

    void SetPort(const std::string& portSetting) { m_port = portSetting; }
    const std::string& Port() const { return m_port; }

    bool IsUsbPort() const override;
    bool HidDeviceHeld() const override { return m_hid.DeviceHeld(); }
    void SendCommand(std::string_view text, std::function<void()> done = {}) override;
    void SendCommandToUSB(std::string_view text,
                          std::function<void(std::string reply)> done) override;

  private:
    SerialLink& m_serial;
    HidLink& m_hid;
    PollTimerHold& m_pollTimer;
    LogSink& m_log;
    bool m_logCommands;
    std::string m_port = "COM1";
};

}  // namespace qv
