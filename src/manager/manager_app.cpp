#include "manager/manager_app.h"

#include "manager/about_box.h"
#include "manager/events_tab.h"
#include "manager/history_tab.h"
#include "manager/main_tab.h"
#include "manager/plain_text.h"
#include "manager/scheduler_tab.h"
#include "manager/settings_tab.h"
#include "manager/simple_face.h"
#include "platform/file_io.h"
#include "shared/board_posts.h"
#include "shared/power_control_factory.h"
#include "shared/setting_names.h"
#include "shared/settings_store.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QPushButton>
#include <QSessionManager>
#include <QSpinBox>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <chrono>
#include <exception>
#include <iostream>

namespace qv {

namespace {

// The manager tells of a failing log, or of settings it may not change, in a message box that
// does not stop the loop.
void ShowWarning(std::string_view failure) {
    PlainMessageBox(QMessageBox::Warning, "Quorvane Manager",
                    QString::fromUtf8(failure.data(), static_cast<int>(failure.size())),
                    QMessageBox::Ok)
        ->show();
}

}  // namespace

ManagerApp::ManagerApp(const ManagerArguments& arguments, UrlOpener open)
    : m_paths(ResolvePaths(arguments.home)),
      m_urlOpener(std::move(open)),
      m_scheduler(TimeScale(arguments.timeScale)),
      m_log(
          m_logFiles, m_systemLog, m_clock, [this] { return m_logFile; },
          LogWriterOptions{
              false, ShowWarning,
              [this](std::string_view message) {
                  if (!m_window)
                      return;
                  QString stamp = QDateTime::currentDateTime().toString("dd.MM.yyyy hh:mm:ss ");
                  m_window->AddLastError(
                      stamp + QString::fromUtf8(message.data(), static_cast<int>(message.size())));
              }}),
      m_board(m_clock),
      m_events({m_scheduler,
                TimeScale(arguments.timeScale),
                m_eventList,
                m_texts,
                m_logFiles,
                m_clock,
                m_log,
                [this] { return m_window->tb4->PageAccounts(); },
                {[this] { return m_window->tb5->Shown().save; },
                 [this] {
                     EventsHistorySettings shown = m_window->tb5->Shown();
                     return HistoryFile{shown.path, shown.maxSizeKb};
                 }},
                // Events come from the control, which exists by then.
                [this] { m_control->TimerSecSoon(); }}) {
    for (const std::string& problem : m_texts.Scan(m_paths.LanguageDirectories()))
        std::cerr << problem << "\n";
    m_window = std::make_unique<MainWindow>(m_texts);
    m_window->SetLanguageChosen([this](int languageId) { SaveLanguage(languageId); });
    m_window->SetFaceChosen([this](bool advanced) { SaveFace(advanced); });
    m_window->SetClosed([this] { Closed(); });
    WireEventsTab(TimeScale(arguments.timeScale));
    WireHistoryAndHelp();
    WireSettingsPage(arguments);
    TrayStartUp();
    m_power = MakePowerControl(m_powerConfig, m_scheduler, m_log);
    m_control = std::make_unique<ManagerControl>(
        ManagerPlatform{m_scheduler, m_clock, m_serialPort, m_hidBackend, *m_power, m_log},
        m_schedule, m_board, m_paths.boardName,
        ManagerControl::Outputs{
            m_events, m_window.get(),
            [this](std::string_view reply) { m_display->ShowStatusReply(reply); },
            [this] { m_display->ResetDisplay(); },
            [this] {
                m_display->ResetDisplay();
                if (m_settingsPage->PortNames().size() > 1)
                    m_settingsPage->SelectPort(1, false);
            },
            [this] { return m_window->Terminating(); }, [this] { m_events.QueueTick(); },
            [this](uint16_t vendorId, uint16_t productId) {
                m_window->tb3->SetAnnouncedHidDevice(vendorId, productId);
            }});
    ApplyControlSettings();
    m_display = std::make_unique<StatusDisplay>(m_control->Shutdown(), m_log);
    m_display->SetChanged([this] {
        m_window->Render(*m_display);
        if (!m_screenshotFile.empty() && m_display->ReplySeen() && m_screenshotPage != "about")
            QTimer::singleShot(0, m_window.get(), [this] { SaveScreenshot(); });
    });
    WireControl();
    WireSettingsToControl();
    WireScheduler();
    FormCreate();
}

// The collections exist with the program; the tray shows image 2 from its creation. The power
// control is made once, from this first settings load, and the control of the UPS after it.
void ManagerApp::TrayStartUp() {
    ALoadSettings();
}

// What the window's creation adds once the settings are known: the port search, the "Main" tab, the
// remembered language, caption and title, then the events, the schedule and the settings again.
void ManagerApp::FormCreate() {
    m_window->ShowTab(MainWindow::Tab::Main);
    m_window->ApplyLanguage(m_language);
    m_window->SetCaptionAndTitle();
    ALoadEvents();
    m_scheduleEditor->ALoadScheduler();
    ALoadSettings();
}

// Saved events reach the service in relay mode; the tab's tests run at the program's time scale.
void ManagerApp::WireEventsTab(TimeScale scale) {
    m_window->tb4->Attach({m_eventList, m_paths, m_log, m_scheduler, scale,
                           [this] {
                               if (m_eventsOnDisk.Changed())
                                   ALoadEvents();
                           },
                           [this] {
                               m_eventsOnDisk.Remember();
                               if (m_controlSettings.relayMode)
                                   m_control->Relay().PostReload(board_post::kLoadEvents);
                           },
                           [this] { TellServiceSettingsChanged(); }});
}

void ManagerApp::ALoadEvents() {
    m_eventsOnDisk.Remember();
    try {
        std::string path = m_paths.ProgramPath() + kEventsFileName;
        if (FileExists(path))
            m_eventList.LoadFromFile(path);
    } catch (const std::exception& error) {
        m_log.Error(std::string("(2877): ") + error.what());
    }
    m_eventList.SortByEventID();
}

void ManagerApp::WireScheduler() {
    m_scheduleEditor = std::make_unique<ScheduleEditor>(
        *m_window->tb3,
        ScheduleEditor::Context{m_schedule, m_control->Schedule(), m_clock, m_log,
                                m_paths.ProgramPath() + kScheduleFileName, [this] {
                                    if (m_controlSettings.relayMode)
                                        m_control->Relay().PostReload(board_post::kLoadScheduler);
                                }});
    // pgAdvChange: any change of the advanced face's tab shows the current year.
    QObject::connect(m_window->pgAdv, &QTabWidget::currentChanged, m_window.get(),
                     [this] { m_scheduleEditor->ShowCurrentYear(); });
}

// The log file, the power control and the events history of this system, then the main
// settings through the "Settings" tab, which shows them; the window and the control take
// theirs from it.
void ManagerApp::ALoadSettings() {
    // One read of the file serves every part of the load; the page's load reports its problems.
    const SettingsFileRead read = m_settingsStore->ReadFile();
    const SettingsReader& settings = read.reader;
    std::vector<std::string> problems;
    PowerControlConfig& power = m_powerConfig;
    try {
        m_logFile = settings.String(setting::kLogFile)
                        .value_or(DefaultText(KnownSetting(setting::kLogFile), m_paths,
                                              m_paths.ProgramPath())
                                      .value_or(""));
        power.backend = settings.String(setting::kPowerControl).value_or(power.backend);
        power.powerOffCommand = settings.String(setting::kPowerOffCommand).value_or("");
        power.suspendCommand = settings.String(setting::kSuspendCommand).value_or("");
        power.hibernateCommand = settings.String(setting::kHibernateCommand).value_or("");
    } catch (const std::exception& error) {
        problems.push_back(error.what());
    }
    m_window->tb5->ShowStored(
        ReadEventsHistory(settings, m_paths, m_window->tb5->Shown(), problems));
    for (const std::string& problem : problems)
        m_log.Error(problem);
    m_settingsPage->Load(read);
    const ManagerSettings& values = m_settingsPage->Values();
    m_log.SetDebug(values.debug);
    if (values.advancedInterface)
        m_window->ShowAdvancedFace();
    // The interval has come through the page's periodChanged.
    ControlSettings& control = m_controlSettings;
    control.relayMode = values.asService;
    control.port = values.port.empty() ? ControlSettings{}.port : values.port;
    control.serverMinutes = values.timeline.server;
    control.shutdownMode = values.shutdownMode;
    m_runMinimize = values.runMinimize;
    m_language = values.language;
    m_window->tb4->btCancelSMTPClick();
    m_window->tb4->btCancelICQClick();
    ApplyControlSettings();
    // The first load comes before the control; the window's creation loads again.
    if (m_control)
        m_control->StartTimerSec();
}

void ManagerApp::WireSettingsPage(const ManagerArguments& arguments) {
    m_settingsStore = std::make_unique<ManagerSettingsStore>(m_paths, m_log);
    m_serviceControl = std::make_unique<ServiceControl>(
        m_scheduler, m_log, DefaultServiceControlOptions(arguments.home, m_paths.programDir));
    SettingsPage::Hooks hooks;
    hooks.postToService = [this](std::string_view name, std::string_view text) {
        m_control->Relay().PostCommand(name, text);
    };
    hooks.relayModeChanged = [this](bool relay) {
        m_controlSettings.relayMode = relay;
        ApplyControlSettings();
    };
    hooks.periodChanged = [this](int seconds) {
        m_controlSettings.interval =
            std::chrono::seconds(RangeOf(setting::kInterval).Clamp(seconds));
        if (m_control)
            m_control->SetPollInterval(m_controlSettings.interval);
    };
    hooks.delaysChanged = [this](const TimelineDelays& delays) {
        m_controlSettings.serverMinutes = delays.server;
        if (m_control)
            m_control->SetServerMinutes(delays.server);
    };
    hooks.portChosen = [this](const std::string& port) {
        m_controlSettings.port = port;
        if (m_control)
            m_control->UseChosenPort(port);
    };
    hooks.reload = [this] { ALoadSettings(); };
    hooks.searchRequested = [this](bool byPerson) { RequestPortSearch(byPerson); };
    hooks.language = [this] { return m_texts.SelectedId(); };
    hooks.advancedFace = [this] { return m_window->AdvancedFace(); };
    hooks.showMessage = ShowWarning;
    m_settingsPage = std::make_unique<SettingsPage>(
        *m_window, *m_settingsStore, *m_serviceControl, m_log,
        QCoreApplication::applicationFilePath().toStdString(), std::move(hooks));
}

void ManagerApp::WireSettingsToControl() {
    m_portSearch = std::make_unique<PortSearch>(
        m_scheduler, *m_control, m_log,
        PortSearchOutputs{
            [this] { return m_settingsPage->PortNames(); },
            [this](const std::string& port) { return m_settingsPage->MachinePort(port); },
            [this](int index, bool found) { m_settingsPage->SelectPort(index, found); },
            [this] {
                m_display->ResetDisplay();
                m_control->SetPollInterval(std::chrono::seconds(1));
            },
            [this](bool) {
                m_controlSettings.port = m_control->Port();
                m_control->SetPollInterval(m_controlSettings.interval);
            },
            // The service takes the ports over: the search stops too.
            [this] { return m_window->Terminating() || m_controlSettings.relayMode; }});
    m_control->SetPortSearch([this](bool byPerson) {
        m_portSearch->Request(byPerson ? PortSearch::Origin::Person : PortSearch::Origin::Program);
    });
    m_control->SetUpsAnswered([this] { m_settingsPage->SetServiceBoxesEnabled(true); });
    m_control->Lamps().SetChanged([this] { m_window->tb2->ShowLinkLamps(m_control->Lamps()); });
}

// The first load comes before the control exists; the window's creation loads again and asks
// once more.
void ManagerApp::RequestPortSearch(bool byPerson) {
    if (m_control && !m_settingsPage->RelayMode())
        m_control->RequestPortSearch(byPerson);
}

// The first settings load comes before the control exists: the control takes it when made.
void ManagerApp::ApplyControlSettings() {
    for (QComboBox* list : {m_window->tb1->cbShutdownMode, m_window->tabSimple->cbShutdownMode1})
        list->setCurrentIndex(m_controlSettings.shutdownMode);
    m_events.SetRelayMode(m_controlSettings.relayMode);
    if (m_control)
        m_control->Configure(m_controlSettings);
}

void ManagerApp::WireControl() {
    for (QPushButton* test : {m_window->tabSimple->btTest1, m_window->tb1->btTest2})
        QObject::connect(test, &QPushButton::clicked, m_window.get(),
                         [this] { m_control->BatteryTest(); });
    QObject::connect(m_window->tb1->btShutdown, &QPushButton::clicked, m_window.get(),
                     [this] { m_control->ShutdownUps(m_window->tb1->spTimeOut->value()); });
    QObject::connect(m_window->tb1->btCancel, &QPushButton::clicked, m_window.get(),
                     [this] { m_control->CancelShutdown(); });
    m_modeChoice = std::make_unique<PowerModeChoice>(*m_power, m_scheduler, m_powerQuestions,
                                                     [this](int mode) { SaveShutdownMode(mode); });
    // Only a pick of the user's is checked and saved; a load sets the lists without a signal.
    for (QComboBox* list : {m_window->tb1->cbShutdownMode, m_window->tabSimple->cbShutdownMode1})
        QObject::connect(list, &QComboBox::activated, m_window.get(),
                         [this](int mode) { m_modeChoice->Choose(mode); });
}

// The mode that stays chosen: both lists show it, the countdown's end uses it, and it is saved.
void ManagerApp::SaveShutdownMode(int mode) {
    m_controlSettings.shutdownMode = mode;
    for (QComboBox* list : {m_window->tb1->cbShutdownMode, m_window->tabSimple->cbShutdownMode1})
        list->setCurrentIndex(mode);
    m_control->SetShutdownMode(mode);
    std::string error = SaveDword(setting::kShutdownMode, mode);
    if (!error.empty())
        m_log.Error(error);
    else
        TellServiceSettingsChanged();
}

// Every save of a value the service reads is followed by its reload while relaying.
void ManagerApp::TellServiceSettingsChanged() {
    if (m_controlSettings.relayMode && m_control)
        m_control->Relay().PostReload(board_post::kLoadSettings);
}

// The "History" tab edits the settings file and has the service read it again; "Show Log File"
// and the Help menu open what they name through the desktop.
void ManagerApp::WireHistoryAndHelp() {
    m_window->tb5->SetStore({[this](const EventsHistorySettings& shown) {
                                 std::vector<std::string> problems;
                                 SettingsReader settings = SettingsStore(m_paths).Read(problems);
                                 EventsHistorySettings stored =
                                     ReadEventsHistory(settings, m_paths, shown, problems);
                                 for (const std::string& problem : problems)
                                     m_log.Error(problem);
                                 return stored;
                             },
                             [this](const EventsHistorySettings& values) {
                                 std::string error = SaveEventsHistory(m_paths, values);
                                 if (!error.empty()) {
                                     m_log.Error(error);
                                     return;
                                 }
                                 TellServiceSettingsChanged();
                             }});
    m_window->tb5->SetUrlOpener(m_urlOpener);
    m_help =
        std::make_unique<HelpMenu>(*m_window, m_texts, m_log,
                                   HelpMenu::Sources{m_paths, [this] { return m_logFile; },
                                                     [this] { return m_control->Description(); }},
                                   m_urlOpener);
}

// The chosen language and face are kept for the next start.
std::string ManagerApp::SaveDword(std::string_view name, int value) {
    return SettingsStore(m_paths).Update(
        [name, value](SettingsDocument& document) { document.SetDword(name, value); });
}

void ManagerApp::SaveLanguage(int languageId) {
    std::string error = SaveDword(setting::kLanguage, languageId);
    if (!error.empty())
        m_log.Error("(1269): " + error);
    else
        TellServiceSettingsChanged();
}

void ManagerApp::SaveFace(bool advanced) {
    std::string error = SaveDword(setting::kAdvancedInterface, advanced ? 1 : 0);
    if (!error.empty())
        m_log.Error(error);
}

void ManagerApp::Start() {
    m_window->Tray()->show();
    // A screenshot is made without a desktop; its picture needs no note about the tray.
    if (!m_window->TrayAvailable() && m_screenshotFile.empty())
        m_log.Write(
            "No system tray on this desktop: the window stays shown, closing it ends the "
            "program",
            LogLevel::Info);
    // "Run Minimize": the tray icon alone until it is clicked, when there is one.
    if (!m_runMinimize || !m_window->TrayAvailable())
        m_window->ShowForm();
    m_control->Start();
}

void ManagerApp::WatchSessionEnd() {
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, m_window.get(),
                     [this](QSessionManager&) { EndSession(); });
    // Qt has a session id only while a session manager is connected.
    SessionEndSources sources{true, qApp->sessionId().isEmpty()};
    m_sessionEnd = qv::WatchSessionEnd(m_scheduler, sources,
                                       {[this](const std::string&) { EndSession(); },
                                        {},
                                        [this](const std::string& error) { m_log.Error(error); }});
}

void ManagerApp::EndSession() {
    m_window->EndSession();
}

// The window closed for good: the timers stop and the program ends.
void ManagerApp::Closed() {
    m_control->Stop();
    QApplication::quit();
}

void ManagerApp::ShowRequested() {
    if (m_log.Debug())
        m_log.Info("Recieve WM_MSG_QVM message");
    m_window->ShowForm();
}

void ManagerApp::ShowPage(const std::string& page) {
    // The about box is taken alone, over the simple face.
    if (page == "simple" || page == "about") {
        m_window->ShowSimpleFace();
        return;
    }
    m_window->ShowAdvancedFace();
    for (size_t i = 1; i < std::size(kScreenshotPages); ++i) {
        if (page == kScreenshotPages[i])
            m_window->ShowTab(static_cast<MainWindow::Tab>(i - 1));
    }
}

void ManagerApp::StartScreenshot(const std::string& file, const std::string& page,
                                 int waitSeconds) {
    m_screenshotFile = file;
    m_screenshotPage = page;
    ShowPage(page);
    m_runMinimize = false;  // the screenshot is of the window
    Start();
    if (page == "about") {
        // The about box's picture waits for the UPS's description instead of a status reply.
        auto* described = new QTimer(m_window.get());
        QObject::connect(described, &QTimer::timeout, m_window.get(), [this] {
            if (!m_control->Description().empty())
                SaveScreenshot();
        });
        described->start(100);
    }
    // Tied to the window: a screenshot taken earlier leaves no timer behind this manager.
    QTimer::singleShot(std::chrono::seconds(waitSeconds), m_window.get(),
                       [this] { SaveScreenshot(); });
}

void ManagerApp::SaveScreenshot() {
    if (m_screenshotTaken)
        return;
    m_screenshotTaken = true;
    QWidget* shown = m_window.get();
    std::unique_ptr<AboutBox> about;
    if (m_screenshotPage == "about") {
        about = m_help->NewAboutBox();
        about->show();
        shown = about.get();
    }
    bool saved = shown->grab().save(QString::fromStdString(m_screenshotFile), "PNG");
    if (!saved)
        std::cerr << "QV_Manager: cannot write " << m_screenshotFile << "\n";
    QApplication::exit(saved ? 0 : 1);
}

}  // namespace qv
