/*
 * Routes each command, by the stored port setting, to the HID link or the serial link, holding the
 * poll timer around every send.
 */
#include "link/ups_link_router.h"

#include "link/hid_port.h"
#include "link/ups_protocol.h"

namespace qv {

UpsLinkRouter::UpsLinkRouter(SerialLink& serial, HidLink& hid, PollTimerHold& pollTimer,
                             LogSink& log, bool logCommands)
    : m_serial(serial),
      m_hid(hid),
      m_pollTimer(pollTimer),
      m_log(log),
      m_logCommands(logCommands) {}

bool UpsLinkRouter::IsUsbPort() const {
    return IsUsbPortSetting(m_port);
}

void UpsLinkRouter::SendCommand(std::string_view text, std::function<void()> done) {
    m_pollTimer.Hold();
    // Every path ends in finish: after the HID exchange (its reply dropped), at once when no
    // device is held, or when the serial send is done.
    auto finish = [this, done = std::move(done)] {
        m_pollTimer.Release();
        if (done)
            done();
    };
    if (m_logCommands && text != kStatusRequest)
        m_log.Info("Command to UPS: " + std::string(text));
    if (IsUsbPort()) {
        if (m_hid.DeviceHeld()) {
            m_hid.Exchange(text, [finish](const std::string&) { finish(); });
        } else {
            m_log.Info("Device " + m_port + " not ready");
            finish();
        }
        return;
    }
    m_serial.Send(std::string(text), finish);
}

// Checks for no device and calls done without a null test, so the caller checks HidDeviceHeld
// first and passes a callable done.
void UpsLinkRouter::SendCommandToUSB(std::string_view text,
                                     std::function<void(std::string reply)> done) {
    m_pollTimer.Hold();
    m_hid.Exchange(text, [this, done = std::move(done)](std::string reply) {
        m_pollTimer.Release();
        done(std::move(reply));
    });
}

}  // namespace qv
