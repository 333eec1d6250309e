/*
 * Sends the manager's UPS commands. In relay mode they go to the board relay; otherwise they go
 * through the router with the lamps lit. The test and cancel commands are dropped when the link
 * cannot take them at once, and their callback still runs.
 */
#include "manager/manager_link.h"

#include "link/ups_protocol.h"

namespace qv {

ManagerLink::ManagerLink(UpsLinkRouter& router, const SerialPort& serialPort, BoardRelay& relay,
                         LinkLamps& lamps, LogSink& log, std::function<bool()> relayMode)
    : m_router(router),
      m_serialPort(serialPort),
      m_relay(relay),
      m_lamps(lamps),
      m_log(log),
      m_relayMode(std::move(relayMode)) {}

// Over serial, the port must be open and not already sending. Over USB only the test passes, and
// only with the HID device held, so the cancel is always refused there.
bool ManagerLink::ButtonCommandMayGo(std::string_view text) const {
    if (!IsUsbPort())
        return m_serialPort.IsOpen() && !m_serialPort.SendInProgress();
    return text == kTestCommand && HidDeviceHeld();
}

void ManagerLink::SendCommand(std::string_view text, std::function<void()> done) {
    if (text.starts_with('S'))
        m_log.Info("Command to the Serial Port: " + std::string(text));
    if (m_relayMode()) {
        m_relay.SendCommand(text, std::move(done));
        return;
    }
    // done still runs, so a caller that waits for completion goes on even though nothing was sent.
    if ((text == kTestCommand || text == kCancelCommand) && !ButtonCommandMayGo(text)) {
        if (done)
            done();
        return;
    }
    m_lamps.Light(LinkLamp::TxD);
    m_router.SendCommand(text, std::move(done));
}

void ManagerLink::SendCommandToUSB(std::string_view text,
                                   std::function<void(std::string reply)> done) {
    m_lamps.Light(LinkLamp::TxD);
    m_router.SendCommandToUSB(text, [this, done = std::move(done)](std::string reply) {
        // RxD lights only for a non-empty reply, but done is called with an empty reply as well.
        if (!reply.empty())
            m_lamps.Light(LinkLamp::RxD);
        done(std::move(reply));
    });
}

}  // namespace qv
