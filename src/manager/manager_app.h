#pragma once

#include "link/tick_timer.h"
#include "manager/board_relay.h"
#include "manager/main_window.h"
#include "manager/manager_arguments.h"
#include "manager/manager_settings.h"
#include "manager/port_search.h"
#include "manager/qt_scheduler.h"
#include "manager/service_control.h"
#include "manager/settings_page.h"
#include "manager/status_display.h"
#include "notify/log_writer.h"
#include "platform/clock.h"
#include "platform/log_files.h"
#include "platform/paths.h"
#include "platform/power_control.h"
#include "platform/session_end_watch.h"
#include "shared/event_texts.h"
#include "shared/events_collection.h"
#include "shared/schedule_runner.h"
#include "shared/scheduler_collection.h"
#include "shared/shutdown_sequence.h"

#include <memory>
#include <string>

namespace qv {

// The manager's events while the service runs beside it: the service notifies, so the
// manager's own channels stay quiet.
class RelayEvents final : public EventSink {
  public:
    void EventsRuner(int /*eventId*/) override {}
};

// The desktop manager put together: its window, the status display and the shutdown sequence
// over the Qt loop. In this version it relays the service: the service's board posts are its
// readings, and its countdown's end is posted to the service.
class ManagerApp {
  public:
    explicit ManagerApp(const ManagerArguments& arguments);

    // Shows the window and starts the timers.
    void Start();
    // Renders the window on the chosen page to `file` after the first status reply or after
    // the wait, then ends the Qt loop with 0 (1 when the file cannot be written).
    void StartScreenshot(const std::string& file, const std::string& page, int waitSeconds);

    // A second start asked for the window.
    void ShowRequested();

    // Ends the program without the exit question when the desktop session ends (Qt's session
    // manager), or, without a session manager, when logind prepares the shutdown; and on
    // SIGTERM or SIGINT.
    void WatchSessionEnd();
    // The session ends: the window closes without the question and the program ends.
    void EndSession();

    const MainWindow& Window() const { return *m_window; }

    // The port search runs over the manager's own link, given here; until then a request is
    // kept.
    void UsePortProbe(PortProbe& probe);
    // Asks for a port search at the next one-second tick (a search button, a load without a
    // stored port, a lost link); requests before that tick are one.
    void RequestPortSearch();

  private:
    // Start-up steps, in their order: the tray icon's start-up, then the window's creation.
    void TrayStartUp();
    void FormCreate();
    void ALoadEvents();
    void ALoadScheduler();
    void ALoadSettings();
    // The "Settings" tab, the service control and the port search.
    void WireSettingsPage(const ManagerArguments& arguments);
    // The window has really closed.
    void Closed();
    std::string SaveDword(std::string_view name, int value);
    void SaveLanguage(int languageId);
    void SaveFace(bool advanced);
    void BoardTick();
    void ShowPage(const std::string& page);
    void SaveScreenshot();

    Paths m_paths;
    SystemClock m_clock;
    QtScheduler m_scheduler;
    LanguageTexts m_texts;
    std::string m_logFile;
    DiskLogFiles m_logFiles;
    Syslog m_systemLog;
    LogWriter m_log;
    std::unique_ptr<MainWindow> m_window;
    TMapMemory m_board;
    BoardRelay m_relay;
    RelayEvents m_events;
    TEventsCollection m_eventList;
    TSchedulerCollection m_schedule;
    std::unique_ptr<ScheduleRunner> m_scheduleRunner;
    PowerControlConfig m_powerConfig;
    std::unique_ptr<PowerControl> m_power;
    std::unique_ptr<ShutdownSequence> m_shutdown;
    std::unique_ptr<StatusDisplay> m_display;
    TickTimer m_timerCom;
    int m_serverMinutes = 0;  // "TimeOut Server Shutdown"
    bool m_runMinimize = false;
    int m_language = kEnglishLanguageId;  // "Language"
    std::unique_ptr<SessionEndWatch> m_sessionEnd;
    std::unique_ptr<ManagerSettingsStore> m_settingsStore;
    std::unique_ptr<ServiceControl> m_serviceControl;
    std::unique_ptr<SettingsPage> m_settingsPage;
    std::unique_ptr<PortSearch> m_portSearch;
    bool m_searchAsked = false;
    std::string m_screenshotFile;
    bool m_screenshotTaken = false;
};

}  // namespace qv
