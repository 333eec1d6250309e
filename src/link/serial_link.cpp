#include "link/serial_link.h"

#include "link/hid_port.h"
#include "shared/text.h"

namespace qv {

namespace {
constexpr std::chrono::milliseconds kBusyPass{100};
}

SerialLink::SerialLink(SerialPort& port, Scheduler& scheduler, Beat& beat, LinkState& state,
                       LogSink& log, Context context, std::function<void(std::string)> onBlock)
    : m_port(port),
      m_scheduler(scheduler),
      m_state(state),
      m_log(log),
      m_context(std::move(context)),
      m_assembler(port, scheduler, std::move(onBlock)) {
    m_port.SetListener(this);
    beat.AddLook([this] { m_assembler.Look(); });
}

void SerialLink::Configure(const std::string& portSetting) {
    Close();
    m_portSetting = portSetting;
    if (IsUsbPortSetting(portSetting))
        return;
    std::string error = m_port.Open(SerialDevicePath(portSetting));
    if (!error.empty())
        m_log.Info("Device " + portSetting + " can not be opened: " + error);
}

void SerialLink::Close() {
    m_port.Close();
    m_assembler.Reset();
    m_reopenAtSend = false;
}

void SerialLink::Send(const std::string& text, std::function<void()> done) {
    if (!m_port.IsOpen() && !(m_reopenAtSend && Reopen())) {
        if (m_reopenAtSend)
            ++m_state.UnansweredSends;  // a vanished device answers nothing
        m_log.Info("Device " + m_portSetting + " not ready");
        done();
        return;
    }
    WaitWhileBusy(text, 0, std::move(done));
}

void SerialLink::WaitWhileBusy(std::string text, int passes, std::function<void()> done) {
    if (!m_port.IsOpen() || !m_port.SendInProgress() || m_context.stopping()) {
        Write(text, std::move(done));
        return;
    }
    if (passes * kBusyPass > m_context.pollPeriod()) {
        // Waited for longer than one poll period: reset the port, then write.
        m_port.Close();
        m_assembler.Reset();
        std::weak_ptr<bool> alive = m_alive;
        m_scheduler.After(kBusyPass, [this, alive, text, done = std::move(done)]() mutable {
            if (alive.expired())
                return;
            std::string error = m_port.Open(SerialDevicePath(m_portSetting));
            if (!error.empty()) {
                // Gone like a vanished device: tried again, and counted, at each send.
                m_log.Info("Device " + m_portSetting + " can not be opened: " + error);
                m_reopenAtSend = true;
            }
            Write(text, std::move(done));
        });
        return;
    }
    std::weak_ptr<bool> alive = m_alive;
    m_scheduler.After(kBusyPass, [this, alive, text, passes, done = std::move(done)]() mutable {
        if (!alive.expired())
            WaitWhileBusy(std::move(text), passes + 1, std::move(done));
    });
}

void SerialLink::Write(const std::string& text, std::function<void()> done) {
    if (m_port.IsOpen()) {
        m_port.Write(text);
        m_assembler.Written();
        ++m_state.UnansweredSends;
    }
    done();
}

void SerialLink::OnReceived(std::string_view bytes, LineError error) {
    // Zero bytes and breaks are dropped unseen: a line that delivers nothing else is as silent
    // as one that delivers nothing, and its UPS is lost alike. A damaged byte is an answer from
    // a UPS on a noisy line, though its block is dropped.
    if (error == LineError::DamagedByte || bytes.find_first_not_of('\0') != std::string_view::npos)
        m_state.UnansweredSends = 0;
    if (m_context.received)
        m_context.received(error);
    m_assembler.Received(bytes, error != LineError::None);
}

void SerialLink::OnLost(const std::string& error) {
    m_log.Error("Device " + m_portSetting + " lost: " + error);
    m_assembler.Reset();
    m_reopenAtSend = true;
}

bool SerialLink::Reopen() {
    if (!m_port.Open(SerialDevicePath(m_portSetting)).empty())
        return false;
    m_reopenAtSend = false;
    m_log.Info("Device " + m_portSetting + " opened again");
    return true;
}

}  // namespace qv
