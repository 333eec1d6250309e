#pragma once

#include "link/beat.h"
#include "link/hid_ups_link.h"
#include "link/link_state.h"
#include "link/serial_link.h"
#include "link/tick_timer.h"
#include "link/ups_link_router.h"
#include "link/ups_monitor.h"
#include "manager/board_relay.h"
#include "manager/link_lamps.h"
#include "manager/manager_link.h"
#include "manager/port_search.h"
#include "manager/service_status_mirror.h"
#include "platform/clock.h"
#include "platform/hid_backend.h"
#include "platform/log_sink.h"
#include "platform/power_control.h"
#include "platform/scheduler.h"
#include "platform/serial_port.h"
#include "shared/event_sink.h"
#include "shared/map_memory.h"
#include "shared/schedule_runner.h"
#include "shared/scheduler_collection.h"
#include "shared/shutdown_sequence.h"

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace qv {

// What the manager's control runs on: its loop, the clock, the machine's devices and power.
// The program hands in the real ones, tests fakes.
struct ManagerPlatform {
    Scheduler& scheduler;
    const Clock& clock;
    SerialPort& serialPort;
    HidBackend& hidBackend;
    PowerControl& power;
    LogSink& log;
};

// What the control takes from each settings load.
struct ControlSettings {
    bool relayMode = false;                    // "As Service"
    std::string port = "COM1";                 // "Port"
    std::chrono::milliseconds interval{1000};  // "Interval"
    int serverMinutes = 0;                     // "TimeOut Server Shutdown"
    int shutdownMode = 0;                      // "Shutdown Mode"
};

// The manager's monitoring and control of the UPS, without widgets. In relay mode the service
// owns the UPS: the manager opens no port, takes the service's posts from the board and posts
// its commands there. Otherwise it polls the UPS itself over serial or USB with the core's poll
// step and links, counts down with the core's shutdown sequence and powers the computer off,
// suspends or hibernates it. Three timers drive it, all carried by one beat: TimerStart polls
// every "Interval", TimerCom takes the board's posts, counts down and runs today's task every
// 250 ms, TimerSec is the manager's one second: it checks the link, ticks the notification
// queue and starts a requested port search. The port search probes over this control's own
// link.
class ManagerControl final : public PortProbe {
  public:
    // The manager needs up to six information requests for the UPS's description.
    static constexpr int kInfoRequests = 6;

    struct Outputs {
        // The manager's EventsRuner; the control keeps it quiet in relay mode.
        EventSink& events;
        CountdownDisplay* countdown;
        // A status reply without its "(", for the status display.
        std::function<void(std::string_view reply)> statusReply;
        // The service lost its UPS ("ConnLost"): the display is reset.
        std::function<void()> resetDisplay;
        // The manager's own link is lost: the display is reset and the port list moves on.
        std::function<void()> linkLost;
        // The program is really ending: ticks do nothing.
        std::function<bool()> terminating;
        // The notification queue's tick, between the link check and the port search's start.
        std::function<void()> queueTick;
        // The manager took this USB device for the UPS.
        std::function<void(uint16_t vendorId, uint16_t productId)> usbUpsHeld{};
    };

    ManagerControl(ManagerPlatform platform, const TSchedulerCollection& schedule,
                   TMapMemory& board, std::string boardName, Outputs outputs);
    ~ManagerControl() override;
    ManagerControl(const ManagerControl&) = delete;
    ManagerControl& operator=(const ManagerControl&) = delete;

    // Every settings load: the mode, the port (closed and opened again), the poll interval and
    // the countdown's settings.
    void Configure(const ControlSettings& settings);
    // "Shutdown Mode" chosen in the window.
    void SetShutdownMode(int mode);
    // A delay changed by the user counts at once, for a countdown under way too.
    void SetServerMinutes(int minutes);
    // A port the user chose by hand: the UPS there is another one (event 8, the display
    // cleared, its description asked for), watched from now on.
    void UseChosenPort(const std::string& port);
    // "Interval" changed in the window, or the port search's one second.
    void SetPollInterval(std::chrono::milliseconds interval);
    // Starts TimerStart and TimerCom (and, unless relaying, looks for a USB UPS).
    void Start();
    // Stops the three timers.
    void Stop();
    // TimerSec runs from the end of the settings load until the manager closes.
    void StartTimerSec() { m_timerSec.Enable(); }
    // An event was queued: the next tick of TimerSec comes 100 ms from now.
    void TimerSecSoon();
    const TickTimer& TimerSec() const { return m_timerSec; }

    // "Battery discharge test".
    void BatteryTest();
    // "Shutdown UPS": event 21 and a countdown of `minutes`.
    void ShutdownUps(int minutes);
    // "Cancel Shutdown": ends today's scheduled shutdown, stops the countdown, withdraws the
    // UPS's shutdown command.
    void CancelShutdown();

    // The automatic port search that a lost serial link asks for, started by the next tick of
    // TimerSec through this hook; the request stays until a hook takes it.
    // `start` gets whether the person asked for the search (else the program did).
    void SetPortSearch(std::function<void(bool byPerson)> start) {
        m_startPortSearch = std::move(start);
    }
    bool SearchRequested() const { return m_searchRequested; }
    // A search button or a load without a stored port: the same request.
    void RequestPortSearch(bool byPerson = false) {
        m_searchRequested = true;
        m_searchByPerson = m_searchByPerson || byPerson;
    }

    // The port search's probe: the serial port is closed before another one (or "USB") is
    // used; a status reply since the last clearing is the UPS's answer.
    bool UsbHeld() const override { return m_router.HidDeviceHeld(); }
    std::string UsePort(const std::string& port) override;
    bool ReplySeen() const override { return !m_linkState.LastReply.empty(); }
    void ClearReplySeen() override { m_linkState.LastReply.clear(); }
    const std::string& Port() const { return m_settings.port; }
    // Told once, at the next tick of TimerSec, that the UPS answers on the port in use; told
    // again after the port changes.
    void SetUpsAnswered(std::function<void()> answered) { m_upsAnswered = std::move(answered); }

    bool RelayMode() const { return m_settings.relayMode; }
    // The UPS's description: the manager's text of its information reply, or the service's in
    // relay mode; empty until known.
    const std::string& Description() const {
        return m_settings.relayMode && m_linkState.InfoText.empty() ? m_serviceStatus.Description()
                                                                    : m_linkState.InfoText;
    }
    const LinkState& Link() const { return m_linkState; }
    LinkLamps& Lamps() { return m_lamps; }
    ShutdownSequence& Shutdown() { return m_shutdown; }
    ScheduleRunner& Schedule() { return m_scheduleRunner; }
    // The board relay, also for the reload posts of the pages' saves.
    BoardRelay& Relay() { return m_relay; }
    const TickTimer& PollTimer() const { return m_timerStart; }

  private:
    // EventsRuner, quiet while the service notifies.
    class ModeEvents final : public EventSink {
      public:
        ModeEvents(EventSink& target, const ControlSettings& settings)
            : m_target(target), m_settings(settings) {}
        void EventsRuner(int eventId) override {
            if (!m_settings.relayMode)
                m_target.EventsRuner(eventId);
        }

      private:
        EventSink& m_target;
        const ControlSettings& m_settings;
    };
    // The manager neither posts its readings on the board nor keeps the data history.
    class NoPosts final : public DataPublisher, public DataHistory {
      public:
        void PublishData(std::string_view, std::string_view) override {}
        void SaveDataHistory(std::string_view) override {}
    };
    // Every changed, well-formed status reply goes to the display, which hands its flags to
    // the countdown.
    class ReplyToDisplay final : public StatusChangeSink {
      public:
        explicit ReplyToDisplay(ManagerControl& control) : m_control(control) {}
        void StatusChanged(std::string_view) override {
            m_control.m_out.statusReply(m_control.m_linkState.PreviousReply);
        }

      private:
        ManagerControl& m_control;
    };

    bool Terminating() const { return m_out.terminating(); }
    // Ports and devices are the service's while relaying, and nobody's while ending.
    bool LinkIdle() const { return Terminating() || m_settings.relayMode; }
    void TimerStartTimer(std::function<void()> done);
    void TimerComTimer(std::function<void()> done);
    void TimerSecTimer(std::function<void()> done);
    void TimerSecSteps();
    void CheckLinkLoss();
    void HidCtlDeviceUnplug();

    ManagerPlatform m_platform;
    Outputs m_out;
    ControlSettings m_settings;
    ModeEvents m_events;
    NoPosts m_noPosts;
    LinkLamps m_lamps;
    LinkState m_linkState;
    bool m_started = false;
    bool m_searchRequested = false;
    bool m_searchByPerson = false;
    std::function<void(bool byPerson)> m_startPortSearch;
    std::function<void()> m_upsAnswered;
    bool m_answerTold = false;
    // The board tick's last error: one that repeats four times a second is logged once, and
    // again only when it changes or after the tick has gone well.
    std::string m_tickError;

    ServiceStatusMirror m_serviceStatus;
    Beat m_beat;
    TickTimer m_timerStart;
    TickTimer m_timerCom;
    TickTimer m_timerSec;
    HidUpsLink m_hid;
    SerialLink m_serial;
    UpsLinkRouter m_router;
    BoardRelay m_relay;
    ManagerLink m_link;
    ScheduleRunner m_scheduleRunner;
    ShutdownSequence m_shutdown;
    ReplyToDisplay m_replyToDisplay;
    UpsMonitor m_monitor;
};

}  // namespace qv
