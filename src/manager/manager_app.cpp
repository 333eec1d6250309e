#include "manager/manager_app.h"

#include "manager/main_tab.h"
#include "manager/simple_face.h"
#include "platform/file_io.h"
#include "shared/power_control_factory.h"
#include "shared/setting_names.h"
#include "shared/settings_store.h"

#include <QApplication>
#include <QDateTime>
#include <QMessageBox>
#include <QSessionManager>
#include <QSpinBox>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>
#include <chrono>
#include <exception>
#include <iostream>

namespace qv {

namespace {

using namespace std::chrono_literals;

constexpr auto kBoardTickPeriod = 250ms;

// The manager tells of a failing log, or of settings it may not change, in a message box that
// does not stop the loop.
void ShowWarning(std::string_view failure) {
    auto* box =
        new QMessageBox(QMessageBox::Warning, "Quorvane Manager",
                        QString::fromUtf8(failure.data(), static_cast<int>(failure.size())));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
}

}  // namespace

ManagerApp::ManagerApp(const ManagerArguments& arguments)
    : m_paths(ResolvePaths(arguments.home)),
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
      m_relay(m_board, m_paths.boardName,
              {[this](std::string_view reply) { m_display->ShowStatusReply(reply); },
               [](std::string_view) {},
               [this] { m_display->ResetDisplay(); },
               {}}),
      m_timerCom(m_scheduler, [this](std::function<void()> done) {
          BoardTick();
          done();
      }) {
    for (const std::string& problem : m_texts.Scan(m_paths.LanguageDirectories()))
        std::cerr << problem << "\n";
    m_window = std::make_unique<MainWindow>(m_texts);
    m_window->SetLanguageChosen([this](int languageId) { SaveLanguage(languageId); });
    m_window->SetFaceChosen([this](bool advanced) { SaveFace(advanced); });
    m_window->SetClosed([this] { Closed(); });
    WireSettingsPage(arguments);
    m_scheduleRunner = std::make_unique<ScheduleRunner>(
        m_schedule, m_clock,
        ScheduleRunner::Outputs{
            m_events,
            [this](int server, int clients) { m_shutdown->StartCountdown(server, clients); },
            m_log},
        ScheduleRunnerOptions::Manager());
    TrayStartUp();
    m_power = MakePowerControl(m_powerConfig, m_scheduler, m_log);
    m_shutdown = std::make_unique<ShutdownSequence>(
        ShutdownSequence::Outputs{m_events, m_relay, *m_scheduleRunner, *m_power, m_log,
                                  m_window.get()},
        CountdownOptions{ShutdownMark::EveryCountdown, false});
    m_shutdown->SetRelay(true);
    m_display = std::make_unique<StatusDisplay>(*m_shutdown, m_log);
    m_display->SetChanged([this] {
        m_window->Render(*m_display);
        if (!m_screenshotFile.empty() && m_display->ReplySeen())
            QTimer::singleShot(0, [this] { SaveScreenshot(); });
    });
    m_timerCom.SetPeriod(kBoardTickPeriod);
    FormCreate();
}

// The collections exist with the program; the tray shows image 2 from its creation. The power
// control is made once, from this first settings load.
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
    ALoadScheduler();
    ALoadSettings();
}

void ManagerApp::ALoadEvents() {
    try {
        std::string path = m_paths.ProgramPath() + kEventsFileName;
        if (FileExists(path))
            m_eventList.LoadFromFile(path);
    } catch (const std::exception& error) {
        m_log.Error(std::string("(2877): ") + error.what());
    }
    m_eventList.SortByEventID();
}

void ManagerApp::ALoadScheduler() {
    try {
        std::string path = m_paths.ProgramPath() + kScheduleFileName;
        if (FileExists(path))
            m_schedule.LoadFromFile(path);
    } catch (const std::exception& error) {
        m_log.Error(std::string("(2392): ") + error.what());
    }
    m_schedule.SortByDateSchedule();
    m_scheduleRunner->ForgetDay();
}

// The log file and the power control of this system, then the main settings through the
// "Settings" tab, which shows them; the window and the countdown take theirs from it.
void ManagerApp::ALoadSettings() {
    std::vector<std::string> problems;  // the page's load reports them
    SettingsReader settings = SettingsStore(m_paths).Read(problems);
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
        m_log.Error(std::string("(1169): ") + error.what());
    }
    m_settingsPage->Load();
    const ManagerSettings& values = m_settingsPage->Values();
    m_log.SetDebug(values.debug);
    if (values.advancedInterface)
        m_window->ShowAdvancedFace();
    m_serverMinutes = values.timeline.server;
    m_runMinimize = values.runMinimize;
    m_language = values.language;
}

void ManagerApp::WireSettingsPage(const ManagerArguments& arguments) {
    m_settingsStore = std::make_unique<ManagerSettingsStore>(m_paths, m_log);
    m_serviceControl = std::make_unique<ServiceControl>(
        m_scheduler, m_log, DefaultServiceControlOptions(arguments.home, m_paths.programDir));
    SettingsPage::Hooks hooks;
    hooks.postToService = [this](std::string_view name, std::string_view text) {
        m_relay.Post(name, text);
    };
    hooks.reload = [this] { ALoadSettings(); };
    hooks.searchRequested = [this] { RequestPortSearch(); };
    hooks.language = [this] { return m_texts.SelectedId(); };
    hooks.advancedFace = [this] { return m_window->AdvancedFace(); };
    hooks.showMessage = ShowWarning;
    m_settingsPage = std::make_unique<SettingsPage>(
        *m_window, *m_settingsStore, *m_serviceControl, m_log,
        QCoreApplication::applicationFilePath().toStdString(), std::move(hooks));
}

void ManagerApp::UsePortProbe(PortProbe& probe) {
    PortSearchOutputs outputs{[this] { return m_settingsPage->PortNames(); },
                              [this](int index, bool found) {
                                  m_settingsPage->SelectPort(index, found);
                                  // The UPS answered there: the service may be installed for it.
                                  if (found)
                                      m_settingsPage->SetServiceBoxesEnabled(true);
                              },
                              [this] { m_display->ResetDisplay(); }, [](bool) {},
                              [this] { return m_window->Terminating(); }};
    m_portSearch = std::make_unique<PortSearch>(m_scheduler, probe, m_log, std::move(outputs));
    if (std::exchange(m_searchAsked, false))
        RequestPortSearch();
}

void ManagerApp::RequestPortSearch() {
    if (m_searchAsked)
        return;
    m_searchAsked = true;
    if (!m_portSearch)
        return;
    m_scheduler.After(std::chrono::seconds(1), [this] {
        m_searchAsked = false;
        if (m_portSearch && !m_window->Terminating())
            m_portSearch->Request();
    });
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
}

void ManagerApp::SaveFace(bool advanced) {
    std::string error = SaveDword(setting::kAdvancedInterface, advanced ? 1 : 0);
    if (!error.empty())
        m_log.Error(error);
}

void ManagerApp::Start() {
    m_shutdown->SetSettings({m_serverMinutes, 0, 0, 0});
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
    m_timerCom.Enable();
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
    m_timerCom.Disable();
    QApplication::quit();
}

void ManagerApp::ShowRequested() {
    if (m_log.Debug())
        m_log.Info("Recieve WM_MSG_QVM message");
    m_window->ShowForm();
}

// TimerCom: the service's posts, then the countdown's tick. An error is logged and the timer
// runs on.
void ManagerApp::BoardTick() {
    if (m_window->Terminating())
        return;
    try {
        m_relay.Tick();
        m_shutdown->Tick();
    } catch (const std::exception& error) {
        m_log.Error(std::string("(2088): ") + error.what());
    }
}

void ManagerApp::ShowPage(const std::string& page) {
    if (page == "simple") {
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
    ShowPage(page);
    m_runMinimize = false;  // the screenshot is of the window
    Start();
    QTimer::singleShot(std::chrono::seconds(waitSeconds), [this] { SaveScreenshot(); });
}

void ManagerApp::SaveScreenshot() {
    if (m_screenshotTaken)
        return;
    m_screenshotTaken = true;
    bool saved = m_window->grab().save(QString::fromStdString(m_screenshotFile), "PNG");
    if (!saved)
        std::cerr << "QV_Manager: cannot write " << m_screenshotFile << "\n";
    QApplication::exit(saved ? 0 : 1);
}

}  // namespace qv
