#pragma once

#include "platform/log_sink.h"
#include "platform/power_control.h"
#include "shared/event_sink.h"
#include "shared/schedule_state.h"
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
    };

    explicit ShutdownSequence(Outputs outputs);

    void SetSettings(const ShutdownSettings& settings) { m_settings = settings; }
    const ShutdownSettings& Settings() const { return m_settings; }

    // The status-change step, given the eight status characters.
    void StatusChanged(std::string_view statusField);
    void StartCountdown(int serverMinutes, int clientsMinutes);
    void StopCountdown();
    // The manager's manual shutdown: five seconds, clients due at once.
    void ManualShutdown();
    // The manager's cancel: ends a scheduled shutdown and stops the countdown.
    void BoardCancel();
    // One 250 ms tick of the countdown.
    void Tick();
    // A service start: no countdown.
    void ResetCountdown();

    int CountdownTicks() const { return m_countdownTicks; }
    int ClientsTicks() const { return m_clientsTicks; }
    bool ClientsShutdownDue() const { return m_clientsShutdownDue; }
    bool ForcedShutdown() const { return m_forcedShutdown; }
    const StatusFlags& Flags() const { return m_flags; }

    // The delay text of the "S" command: "01" for a forced shutdown, else the UPS timeout less
    // the server timeout, at most "10", one digit with a leading "0".
    std::string UpsDelayText() const;

  private:
    void FireShutdown();
    void ShutdownWindows();
    void CountdownEnded();

    Outputs m_out;
    ShutdownSettings m_settings;
    StatusFlags m_flags;
    int m_countdownTicks = 0;
    int m_clientsTicks = 0;
    bool m_clientsShutdownDue = false;
    bool m_forcedShutdown = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace qv
