#pragma once

#include "manager/help_menu.h"
#include "manager/main_window.h"
#include "manager/manager_arguments.h"
#include "manager/manager_control.h"
#include "manager/manager_events.h"
#include "manager/manager_settings.h"
#include "manager/port_search.h"
#include "manager/power_mode_choice.h"
#include "manager/qt_scheduler.h"
#include "manager/qt_serial_port.h"
#include "manager/schedule_editor.h"
#include "manager/service_control.h"
#include "manager/settings_page.h"
#include "manager/status_display.h"
#include "manager/url_opener.h"
#include "notify/log_writer.h"
#include "platform/clock.h"
#include "platform/disk_change_watch.h"
#include "platform/linux/hidapi_backend.h"
#include "platform/log_files.h"
#include "platform/paths.h"
#include "platform/power_control.h"
#include "platform/session_end_watch.h"
#include "shared/event_texts.h"
#include "shared/events_collection.h"
#include "shared/scheduler_collection.h"

#include <memory>
#include <string>

namespace qv {

// The desktop manager put together: its window, the status display and the control of the UPS
// over the Qt loop, relaying the service ("As Service") or watching the UPS itself.
class ManagerApp {
  public:
    // `open` opens addresses and files for the window (the desktop's handler by default).
    explicit ManagerApp(const ManagerArguments& arguments, UrlOpener open = DesktopUrlOpener());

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
    ManagerControl& Control() { return *m_control; }
    HelpMenu& Help() { return *m_help; }

  private:
    // Start-up steps, in their order: the tray icon's start-up, then the window's creation.
    void TrayStartUp();
    void FormCreate();
    void ALoadEvents();
    void WireEventsTab(TimeScale scale);
    void WireScheduler();
    void ALoadSettings();
    void WireHistoryAndHelp();
    // The "Settings" tab and the service control.
    void WireSettingsPage(const ManagerArguments& arguments);
    // The tab's changes to the control; the control's lamps, answers and lost link to the tab
    // and the port search, which probes over the control's link.
    void WireSettingsToControl();
    // A search button or a load without a stored port: a search at the control's next
    // one-second tick, never while relaying.
    void RequestPortSearch(bool byPerson);
    // The window has really closed.
    void Closed();
    std::string SaveDword(std::string_view name, int value);
    void SaveLanguage(int languageId);
    void SaveFace(bool advanced);
    // The window's buttons and mode lists to the control.
    void WireControl();
    void ApplyControlSettings();
    void SaveShutdownMode(int mode);
    void TellServiceSettingsChanged();
    void ShowPage(const std::string& page);
    void SaveScreenshot();

    Paths m_paths;
    UrlOpener m_urlOpener;
    SystemClock m_clock;
    QtScheduler m_scheduler;
    LanguageTexts m_texts;
    std::string m_logFile;
    DiskLogFiles m_logFiles;
    Syslog m_systemLog;
    LogWriter m_log;
    std::unique_ptr<MainWindow> m_window;
    TMapMemory m_board;
    TEventsCollection m_eventList;
    DiskChangeWatch m_eventsOnDisk{m_paths.ProgramPath() + kEventsFileName};
    // The manager's own notifications, quiet in relay mode.
    ManagerEvents m_events;
    TSchedulerCollection m_schedule;
    PowerControlConfig m_powerConfig;
    std::unique_ptr<PowerControl> m_power;
    QtSerialPort m_serialPort;
    HidapiBackend m_hidBackend;
    ControlSettings m_controlSettings;
    std::unique_ptr<ManagerControl> m_control;
    std::unique_ptr<ScheduleEditor> m_scheduleEditor;  // edits the control's schedule
    WorkerThreads m_powerQuestions;  // asks logind for the mode choice; outlives it
    std::unique_ptr<PowerModeChoice> m_modeChoice;
    std::unique_ptr<StatusDisplay> m_display;
    bool m_runMinimize = false;
    int m_language = kEnglishLanguageId;  // "Language"
    std::unique_ptr<SessionEndWatch> m_sessionEnd;
    std::unique_ptr<ManagerSettingsStore> m_settingsStore;
    std::unique_ptr<ServiceControl> m_serviceControl;
    std::unique_ptr<SettingsPage> m_settingsPage;
    std::unique_ptr<PortSearch> m_portSearch;
    std::string m_screenshotFile;
    std::string m_screenshotPage;
    bool m_screenshotTaken = false;
    std::unique_ptr<HelpMenu> m_help;
};

}  // namespace qv
