#pragma once

#include "link/beat.h"
#include "link/hid_ups_link.h"
#include "link/link_state.h"
#include "link/serial_link.h"
#include "link/tick_timer.h"
#include "link/ups_link_router.h"
#include "link/ups_monitor.h"
#include "notify/channel_senders.h"
#include "notify/event_dispatcher.h"
#include "notify/history_writer.h"
#include "notify/log_file_setting.h"
#include "notify/log_writer.h"
#include "platform/clock.h"
#include "platform/hid_backend.h"
#include "platform/log_files.h"
#include "platform/paths.h"
#include "platform/power_control.h"
#include "platform/published_status.h"
#include "platform/scheduler.h"
#include "platform/serial_port.h"
#include "platform/time_scale.h"
#include "service/board_commands.h"
#include "service/command_server/command_server.h"
#include "service/command_server/command_server_host.h"
#include "service/nut_server/logout_wait.h"
#include "service/nut_server/nut_server.h"
#include "service/nut_server/nut_server_host.h"
#include "service/service_adapters.h"
#include "service/service_settings.h"
#include "service/stop_sequence.h"
#include "shared/board_keeper.h"
#include "shared/board_posts.h"
#include "shared/event_texts.h"
#include "shared/events_collection.h"
#include "shared/map_memory.h"
#include "shared/schedule_runner.h"
#include "shared/scheduler_collection.h"
#include "shared/settings_store.h"
#include "shared/shutdown_sequence.h"

#include <asio/io_context.hpp>
#include <functional>
#include <memory>
#include <string>

namespace qv {

// What the service runs on: its loop, the clock, the machine's devices and logs. main.cpp
// builds the real ones; tests hand in fakes.
struct ServicePlatform {
    asio::io_context& io;  // the command server's sockets
    Scheduler& scheduler;
    const Clock& clock;
    SerialPort& serialPort;
    HidBackend& hidBackend;
    LogFiles& logFiles;
    SystemLog& systemLog;
};

// The monitoring service: its settings, links, board, countdown, dispatcher and senders, driven
// by three timers on one asio loop, all carried by one beat. The poll timer (TimerCom) polls the
// UPS every "Interval" seconds, the read timer (TimerRead) takes the manager's board commands
// and counts the shutdown down four times a second, the one-second timer (TimerSec) checks the
// link and ticks the notification queue.
class TQV_Manager final : private CommandServerHost,
                          private NutServerHost,
                          private BoardCommandTarget {
  public:
    struct Options {
        Paths paths;
        TimeScale scale;
        // Started as root (by hand: the installed unit never does): said once at start.
        bool runsAsRoot = false;
    };

    TQV_Manager(ServicePlatform platform, Options options);
    ~TQV_Manager();

    // Loads everything, enables the timers, raises event 1 (ServiceStart).
    void ServiceStart();
    // Sets Stopping, waits for ticks under way, raises event 2 and calls `stopped` once the
    // service is idle (ServiceStop).
    void ServiceStop(std::function<void()> stopped);

    void ALoadSettings() override;
    void ALoadEvents() override;
    // A reload asked for from outside (SIGHUP): the settings, then both documents.
    void Reload();
    void ALoadScheduler() override;

    bool Stopping() const { return m_stopping; }

  private:
    // What the command server reads and calls.
    std::string_view LastReply() const override { return m_linkState.LastReply; }
    std::string_view InfoText() const override { return m_linkState.InfoText; }
    int CountdownTicks() const override { return m_shutdown.CountdownTicks(); }
    int ClientsTicks() const override { return m_shutdown.ClientsTicks(); }
    bool ClientsShutdownDue() const override { return m_shutdown.ClientsShutdownDue(); }
    int ServerShutdownMinutes() const override { return m_settings.TimeOutServerShutdown; }
    int ClientsShutdownMinutes() const override { return m_settings.TimeOutClientsShutdown; }
    void StartCountdown(int serverMinutes, int clientsMinutes) override {
        m_shutdown.StartCountdown(serverMinutes, clientsMinutes);
    }
    void StopCountdown() override { m_shutdown.StopCountdown(); }
    void EventsRuner(int eventId) override { m_dispatcher.EventsRuner(eventId); }
    void SendCommand(std::string_view text) override { m_router.SendCommand(text); }
    std::string ProgramPath() const override { return m_settings.ProgrammPath; }
    std::string ServerPassword() const override { return m_settings.ServerPassword; }
    LogSink& Log() override { return m_log; }

    // What the server for Network UPS Tools' clients reads and calls besides.
    std::optional<NutUpsView> UpsNow() const override;
    void StartNetworkShutdown() override;

    // What the manager's board commands call.
    void BoardCancel() override { m_shutdown.BoardCancel(); }
    void ManualShutdown() override { m_shutdown.ManualShutdown(); }
    void SendToUps(std::string_view text) override { m_router.SendCommand(text); }
    void SwitchServers(bool on) override;
    // Starts or stops the server for Network UPS Tools' clients; one that cannot start throws.
    void SwitchNutServer(bool on);

    void TimerReadTimer(std::function<void()> done);
    void TimerComTimer(std::function<void()> done);
    void TimerSecTimer(std::function<void()> done);
    void StopWork();
    void HidCtlDeviceUnplug();
    void KeepBoard();
    void KeepStatusSnapshot();
    void ApplySettings();
    void EnableTimers();
    std::string ProgramFile(const char* name) const;

    Options m_options;
    Scheduler& m_scheduler;
    const Clock& m_clock;
    SettingsStore m_store;
    std::string m_passphrase;
    Settings m_settings;
    bool m_stopping = false;
    bool m_usbEnumerated = false;

    LogFiles& m_files;
    LogFileSetting m_logFile;
    LogWriter m_log;
    HistoryWriter m_dataHistory;
    HistoryWriter m_eventsHistory;

    TEventsCollection m_events;
    TSchedulerCollection m_schedule;
    LanguageTexts m_texts;
    TMapMemory m_board;
    BoardPublisher m_publisher;
    BoardKeeper m_boardKeeper;
    BoardCommands m_boardCommands;
    // The status for readers such as qvctl status, where only the service may write it; the
    // text last published and the last failure (logged once).
    StatusPublisher m_status;
    std::string m_statusText;
    std::string m_statusError;

    SwitchablePowerControl m_power;
    LinkState m_linkState;
    HidUpsLink m_hid;
    ScheduleRunner m_scheduleRunner;
    ChannelSenders m_senders;
    EventDispatcher m_dispatcher;

    Beat m_beat;
    // In the order their ticks run when they fall on the same beat.
    TickTimer m_timerCom;
    TickTimer m_timerSec;
    TickTimer m_timerRead;

    SerialLink m_serial;
    UpsLinkRouter m_router;
    ShutdownSequence m_shutdown;
    StatusToShutdown m_statusSink;
    DataHistoryFile m_dataHistorySink;
    UpsMonitor m_monitor;
    NetworkGuard m_guard;
    CommandServer m_server;
    NutServer m_nutServer;
    LogoutWait m_logoutWait;
    StopSequence m_stop;
};

}  // namespace qv
