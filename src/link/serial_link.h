#pragma once

#include "link/beat.h"
#include "link/block_assembler.h"
#include "link/link_state.h"
#include "platform/log_sink.h"
#include "platform/scheduler.h"
#include "platform/serial_port.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace qv {

// The UPS on a serial port: opening it at each settings load, writing commands with the wait
// for a busy port, and turning what arrives into blocks for the reply router; replies are
// collected at the program's beat.
class SerialLink final : private SerialPort::Listener {
  public:
    struct Context {
        // The poll timer's period: how long a busy port is waited for before it is reset.
        std::function<std::chrono::milliseconds()> pollPeriod;
        // The service is stopping: waits end at once.
        std::function<bool()> stopping;
        // May be empty: told of every arrival of bytes and whether the line damaged any (the
        // desktop manager lights its receive lamp and logs line errors).
        std::function<void(LineError)> received = {};
    };

    SerialLink(SerialPort& port, Scheduler& scheduler, Beat& beat, LinkState& state, LogSink& log,
               Context context, std::function<void(std::string)> onBlock);

    // Closes the port; then, unless the setting names the USB link, opens the port it names. A port
    // that cannot be opened stays closed.
    void Configure(const std::string& portSetting);
    void Close();
    bool IsOpen() const { return m_port.IsOpen(); }

    // Writes a command (the link's part of SendCommand); `done` runs when it is written or
    // given up.
    void Send(const std::string& text, std::function<void()> done);

  private:
    void OnReceived(std::string_view bytes, LineError error) override;
    void OnLost(const std::string& error) override;
    void WaitWhileBusy(std::string text, int passes, std::function<void()> done);
    void Write(const std::string& text, std::function<void()> done);
    bool Reopen();

    SerialPort& m_port;
    Scheduler& m_scheduler;
    LinkState& m_state;
    LogSink& m_log;
    Context m_context;
    BlockAssembler m_assembler;
    std::string m_portSetting;
    // The device went away while open: it is opened again at each send until it is back.
    bool m_reopenAtSend = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace qv
