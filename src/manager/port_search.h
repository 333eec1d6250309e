#pragma once

#include "platform/log_sink.h"
#include "platform/scheduler.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qv {

// The manager's link to the UPS as the port search uses it: it switches the port and watches
// for replies, while the manager's own polling asks the UPS once a second.
class PortProbe {
  public:
    virtual ~PortProbe() = default;
    // A HID UPS is held: "USB" is tried first.
    virtual bool UsbHeld() const = 0;
    // Closes the serial port and makes the polling use `port` ("USB" or a serial port's stored
    // name), opening a serial port at the UPS's line settings. "" or the error.
    virtual std::string UsePort(const std::string& port) = 0;
    // The mark that a reply came from the UPS, set by the link, cleared before each wait.
    virtual bool ReplySeen() const = 0;
    virtual void ClearReplySeen() = 0;
};

// What the search shows and keeps, given by the window.
struct PortSearchOutputs {
    // The port lists' entries as stored names, "USB" first.
    std::function<std::vector<std::string>()> ports;
    // Whether an entry is one of the machine's own serial ports (not a device the lists show
    // because it was stored or chosen once, such as a pseudo-terminal).
    std::function<bool(const std::string& port)> machinePort;
    // Selects that entry in both lists; `found` saves it as "Port".
    std::function<void(int index, bool found)> select;
    // The search begins (the display is reset, the poll period becomes one second) and ends
    // (the period comes back), however it ends.
    std::function<void()> began;
    std::function<void(bool found)> ended;
    // The manager is ending: the search stops at its next step.
    std::function<bool()> terminating;
};

// The automatic port search as a state machine on the loop: USB first when a HID UPS is held
// (about 5.1 s), then each serial port of the lists for about 2.1 s, each wait in steps of
// 100 ms that leave the loop free for the polling. The first port with a reply is selected and
// saved; when none answers, the first serial port is selected again and the settings stay.
// A request while a search runs is kept and starts one more search after it. A search the
// program starts by itself (no stored port, a lost link, an unplugged UPS) tries the machine's
// own serial ports only; one the person starts tries every entry. A port another program holds
// is passed over (the probe refuses it).
class PortSearch {
  public:
    static constexpr std::chrono::milliseconds kStep{100};
    static constexpr int kUsbSteps = 51;
    static constexpr int kSerialSteps = 21;

    PortSearch(Scheduler& scheduler, PortProbe& probe, LogSink& log, PortSearchOutputs outputs);

    enum class Origin { Program, Person };

    void Request(Origin origin);
    bool Running() const { return m_running; }

  private:
    void Begin(Origin origin);
    void TrySerial(size_t index);
    // Waits up to `steps` steps for a reply on the entry `index`; `next` runs without one.
    void Wait(size_t index, int steps, std::function<void()> next);
    void End(bool found);

    PortProbe& m_probe;
    LogSink& m_log;
    PortSearchOutputs m_out;
    std::unique_ptr<LoopTimer> m_timer;
    std::vector<std::string> m_ports;
    bool m_running = false;
    std::optional<Origin> m_requested;
};

}  // namespace qv
