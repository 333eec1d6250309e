#pragma once

#include "platform/log_sink.h"
#include "platform/power_control.h"
#include "shared/event_sink.h"
#include "shared/schedule_state.h"
#include "shared/shutdown_gate.h"
#include "shared/status_flags.h"
#include "shared/ups_commands.h"

#include <memory>
#include <string>
#include <string_view>

namespace qv {

// The timeouts of the shutdown timeline, in minutes, and what the end of it does to the host.
struct ShutdownSettings {
    int serverMinutes = 0;   // "TimeOut Server Shutdown"
    int clientsMinutes = 0;  // "TimeOut Clients Shutdown"
    int upsMinutes = 0;      // "TimeOut UPS Shutdown"
    int shutdownMode = 0;    // "Shutdown Mode": 0 power off, 1 suspend, 2 hibernate
};

// What a window shows of the countdown; the service shows nothing.
class CountdownDisplay {
  public:
    virtual ~CountdownDisplay() = default;
    virtual void CountdownStarted() {}
    // After every tick of a running countdown, with the ticks left.
    virtual void CountdownTicked(int /*ticksLeft*/) {}
    // The countdown was stopped, or the host woke up from a sleep it ended in.
    virtual void CountdownStopped() {}
};

// Which countdowns mark a shutdown as under way. The mark forces a one-minute countdown on a low
// battery only while it is clear, and gives the UPS one minute ("01") to switch off.
enum class ShutdownMark {
    // The service: a low battery and the manual shutdown set it; it is cleared when a countdown
    // ends or stops, and when the battery is normal again with no countdown running.
    ForcedOnly,
    // The desktop manager: every countdown sets it; only a cancel by the user and waking up
    // from a sleep clear it.
    EveryCountdown,
};

// How the countdown differs between the two programs; the defaults are the service's.
struct CountdownOptions {
    ShutdownMark mark = ShutdownMark::ForcedOnly;
    // Stopping a countdown also tells the UPS to withdraw a shutdown command ("C\r"); the
    // manager sends that on the user's cancel alone.
    bool stopWithdrawsUpsCommand = true;
};

// Turns status flags into events and runs the shutdown countdown: a mains failure starts it,
// battery low and the manager's manual shutdown force a short one, mains returning or a cancel
// stop it, and at zero the UPS is told to switch off and the host goes down. Driven by status
// fields and 250 ms ticks (240 per minute).
class ShutdownSequence {
  public:
    static constexpr int kTicksPerMinute = 240;

    struct Outputs {
        EventSink& events;
        UpsCommands& ups;
        ScheduleState& schedule;
        PowerControl& power;
        LogSink& log;
        CountdownDisplay* display = nullptr;
        // The service waits for its network clients at the end; nothing to wait for without.
        ShutdownGate* clients = nullptr;
    };

    explicit ShutdownSequence(Outputs outputs, CountdownOptions options = {});

    // In relay mode (the manager beside the service) the status starts no countdown: the
    // service counts down with the delays it has; the one the user asks for ends by handing the
    // shutdown command to the UPS output, which posts it to the service, whose host it is.
    void SetRelay(bool relay) { m_relay = relay; }

    void SetSettings(const ShutdownSettings& settings) { m_settings = settings; }
    const ShutdownSettings& Settings() const { return m_settings; }

    // The status-change step, given the eight status characters.
    void StatusChanged(std::string_view statusField);
    void StartCountdown(int serverMinutes, int clientsMinutes);
    void StopCountdown();
    // The manual shutdown the manager posts to the service: five seconds, clients due at once.
    void ManualShutdown();
    // The cancel the manager posts to the service: ends a scheduled shutdown and stops the
    // countdown.
    void BoardCancel();
    // "Shutdown UPS" in the manager's window: event 21, then a countdown of `minutes`.
    void UserShutdown(int minutes);
    // "Cancel Shutdown" in the manager's window: clears the mark and today's scheduled
    // shutdown, stops the countdown and withdraws the UPS's shutdown command ("C\r").
    void UserCancel();
    // One 250 ms tick of the countdown.
    void Tick();
    // A service start: no countdown.
    void ResetCountdown();
    // The manager lost its link: the remembered flags go back to all clear without events, so
    // that the next reply's set flags count as rising again. A running countdown goes on.
    void ForgetFlags() { m_flags = {}; }

    int CountdownTicks() const { return m_countdownTicks; }
    int ClientsTicks() const { return m_clientsTicks; }
    bool ClientsShutdownDue() const { return m_clientsShutdownDue; }
    // The shutdown-under-way mark.
    bool ForcedShutdown() const { return m_forcedShutdown; }
    // The countdown has ended and the host waits for its network clients to be gone.
    bool AwaitingClients() const { return m_awaitingClients; }
    const StatusFlags& Flags() const { return m_flags; }

    // The delay text of the "S" command: "01" for a forced shutdown, else the UPS timeout less
    // the server timeout, at most "10", one digit with a leading "0".
    std::string UpsDelayText() const;

  private:
    void FireShutdown();
    // The UPS's command, then the host.
    void PowerDown(const std::string& command);
    void ShutdownWindows();
    void CountdownEnded();
    void WokeUp();
    void BatteryLow(bool low, bool rising, bool falling);

    Outputs m_out;
    CountdownOptions m_options;
    ShutdownSettings m_settings;
    bool m_relay = false;
    StatusFlags m_flags;
    int m_countdownTicks = 0;
    int m_clientsTicks = 0;
    bool m_clientsShutdownDue = false;
    bool m_forcedShutdown = false;
    bool m_awaitingClients = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace qv
