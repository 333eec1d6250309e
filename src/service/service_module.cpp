/*
 * Runs the UPS service: the constructor wires the serial and USB links, the UPS monitor, the
 * shutdown sequence, events, schedule, shared board, histories and both network servers together
 * through references and callbacks. ServiceStart and Reload read the settings, schedule and events
 * files; ALoadSettings applies the settings and restarts the ports and servers they name, then
 * enables the timers. Three timers drive the work: TimerReadTimer (schedule, board commands,
 * countdown, status snapshot), TimerComTimer (UPS polling) and TimerSecTimer (USB enumeration,
 * link loss, event queue, network guard). m_stopping, set by ServiceStop and the destructor, makes
 * every timer handler return at once; m_stop runs StopWork once the handlers and senders are idle.
 */
#include "service/service_module.h"

#include "link/hid_port.h"
#include "platform/file_access.h"
#include "platform/file_io.h"
#include "service/listen_addresses.h"
#include "service/notification_accounts.h"
#include "shared/board_posts.h"
#include "shared/password_cipher.h"
#include "shared/power_control_factory.h"
#include "shared/schedule_model.h"
#include "shared/setting_names.h"
#include "shared/status_snapshot.h"
#include "shared/text.h"

#include <algorithm>
#include <chrono>

namespace qv {

using namespace std::chrono_literals;

namespace {

// Never below 1 ms: a scale that shrinks a period under a millisecond would truncate it to 0 in
// the cast, and the clamp turns that into 1 ms.
std::chrono::milliseconds Scaled(const TimeScale& scale, std::chrono::milliseconds period) {
    return std::max(1ms, std::chrono::duration_cast<std::chrono::milliseconds>(scale(period)));
}

// The network servers' waits, shortened with every other timer of a test instance.
CommandServerLimits ScaledServerLimits(const TimeScale& scale) {
    // Starts from the default limits, so only the three idle waits change; both network servers
    // get their own copy of the same result.
    CommandServerLimits limits;
    limits.idleBeforeLogin = Scaled(scale, limits.idleBeforeLogin);
    limits.idleLoggedIn = Scaled(scale, limits.idleLoggedIn);
    limits.idleSweep = Scaled(scale, limits.idleSweep);
    return limits;
}

NetworkGuard::Policy ScaledGuardPolicy(const TimeScale& scale) {
    // Every wait of the login throttle and the log's window shrink by the same scale, so their
    // proportions stay as the defaults set them.
    NetworkGuard::Policy policy;
    LoginThrottle::Policy& logins = policy.logins;
    logins.firstDelay = Scaled(scale, logins.firstDelay);
    logins.longestDelay = Scaled(scale, logins.longestDelay);
    logins.forgetFailuresAfter = Scaled(scale, logins.forgetFailuresAfter);
    logins.window = Scaled(scale, logins.window);
    policy.log.window = Scaled(scale, policy.log.window);
    return policy;
}

// The data history: its own error name, and only the service writes it.
HistoryWriterOptions DataHistoryOptions() {
    // The group-readable mode and its own error prefix set the data history apart from the events
    // history, which keeps the writer's defaults.
    HistoryWriterOptions options;
    options.writeErrorPrefix = "Error SaveDataHistory: ";
    options.mode = kGroupReadableMode;
    return options;
}

}  // namespace

// Several callbacks here capture `this` and reach other members, such as m_monitor, m_timerCom and
// m_shutdown, so they rely on those members being built by the time they are called.
TQV_Manager::TQV_Manager(ServicePlatform platform, Options options)
    : m_options(std::move(options)),
      m_scheduler(platform.scheduler),
      m_clock(platform.clock),
      m_store(m_options.paths),
      m_settings(DefaultSettings(m_options.paths)),
      m_files(platform.logFiles),
      m_logFile(m_options.paths),
      m_log(m_files, platform.systemLog, m_clock, [this] { return m_logFile.Path(); }),
      // Only the service writes the data history; the desktop manager writes events too.
      m_dataHistory(m_files, m_log, m_clock, DataHistoryOptions()),
      m_eventsHistory(m_files, m_log, m_clock),
      m_board(m_clock),
      m_publisher(m_board),
      m_boardKeeper(m_board, m_log),
      m_boardCommands(m_board, m_publisher, m_boardKeeper, *this),
      m_hid(platform.hidBackend, m_scheduler, m_linkState, m_log,
            {[this] { return m_stopping; }, [this] { HidCtlDeviceUnplug(); },
             [this](std::string reply) { m_monitor.UsbStatusPushed(reply); }}),
      m_scheduleRunner(
          m_schedule, m_clock,
          {m_dispatcher,
           [this](int server, int clients) { m_shutdown.StartCountdown(server, clients); }, m_log}),
      m_senders([this] { return AccountsOf(m_settings); }, m_events, m_scheduler, m_options.scale,
                m_log),
      m_dispatcher(
          m_events, [this](int eventId) { return m_texts.Text(eventId); }, m_eventsHistory,
          m_senders, m_log),
      m_beat(m_scheduler),
      m_timerCom(m_beat, [this](auto done) { TimerComTimer(std::move(done)); }),
      m_timerSec(m_beat, [this](auto done) { TimerSecTimer(std::move(done)); }),
      m_timerRead(m_beat, [this](auto done) { TimerReadTimer(std::move(done)); }),
      m_serial(platform.serialPort, m_scheduler, m_beat, m_linkState, m_log,
               {[this] { return m_timerCom.Period(); }, [this] { return m_stopping; }},
               [this](std::string block) { m_monitor.RouteReply(block); }),
      m_router(m_serial, m_hid, m_timerCom, m_log),
      m_shutdown(
          {m_dispatcher, m_router, m_scheduleRunner, m_power, m_log, nullptr, &m_logoutWait}),
      m_statusSink(m_shutdown),
      m_dataHistorySink(m_dataHistory),
      m_monitor(m_router, m_linkState,
                {m_publisher, m_dataHistorySink, m_dispatcher, m_statusSink, m_log}),
      m_guard(m_log, ScaledGuardPolicy(m_options.scale)),
      m_server(platform.io, *this, m_guard, ScaledServerLimits(m_options.scale)),
      m_nutServer(platform.io, *this, m_guard, ScaledServerLimits(m_options.scale)),
      m_logoutWait(m_nutServer, m_scheduler, m_log),
      m_stop(m_scheduler,
             {[this] { return m_timerRead.Busy() || m_timerCom.Busy() || m_timerSec.Busy(); },
              [this] { StopWork(); }, [this] { return m_senders.Busy(); }}) {
    // Starting periods; ApplySettings later sets the poll timer from "IntervalMs".
    m_timerRead.SetPeriod(250ms);
    m_timerCom.SetPeriod(250ms);
    m_timerSec.SetPeriod(1000ms);
}

TQV_Manager::~TQV_Manager() {
    // Set before anything is released, so the handlers and the USB link's stop check see the
    // service as stopping and do no more work.
    m_stopping = true;
    m_timerRead.Disable();
    m_timerCom.Disable();
    m_timerSec.Disable();
    m_hid.Release();
    m_serial.Close();
    m_log.Info("Service QV Manager Destroy");
}

// The held USB UPS was unplugged: the link is lost when "Port" names the USB link.
void TQV_Manager::HidCtlDeviceUnplug() {
    // Either test suffices: a Port containing "USB" anywhere, or one IsUsbPortSetting accepts; a
    // serial port leaves the link to the serial side's own loss check.
    if (m_settings.Port.find("USB") != std::string::npos || IsUsbPortSetting(m_settings.Port))
        m_monitor.UsbUnplugged();
}

std::string TQV_Manager::ProgramFile(const char* name) const {
    // Plain concatenation, so "Programm Path" must end with its separator for the file name to
    // land inside it.
    return m_settings.ProgrammPath + name;
}

void TQV_Manager::ServiceStart() {
    // Done before the try, so a start that fails later still begins with no countdown running.
    m_shutdown.ResetCountdown();
    try {
        if (m_options.runsAsRoot) {
            m_log.Error(std::string("Running as root: the installed service runs as the user ") +
                        kServiceUser +
                        " without privileges, and may not write to what root creates now");
        }
        // Each directory found is logged once per start; the start goes on regardless.
        for (const auto& dir : DirectoriesWritableByOthers(m_options.paths)) {
            m_log.Error("Unsafe directory: users outside the group " + std::string(kAdminGroup) +
                        " may write to " + dir + ", and so replace the service's files there");
        }
        if (const std::string key = m_options.paths.PassphraseFile(); !FileExists(key)) {
            m_log.Error("Warning ServiceStart: no pass-phrase key " + key +
                        ": stored passwords are encrypted with the built-in phrase, which "
                        "anyone who has these programs knows");
        }
        // Settings first, since the schedule and events files are found through "Programm Path".
        // ALoadSettings catches its own errors, so a bad setting does not stop the schedule and
        // events from loading.
        ALoadSettings();
        ALoadScheduler();
        ALoadEvents();
        m_log.Info("Service QV Manager Started");
        // The language is selected again after the scan: ApplySettings selected it before the
        // texts directories had been read.
        for (const auto& problem : m_texts.Scan(m_options.paths.LanguageDirectories())) {
            m_log.Error("Error ServiceStart: " + problem);
        }
        m_texts.Select(m_settings.Language);
        m_dispatcher.EventsRuner(1);
    } catch (const std::exception& error) {
        m_log.Error(std::string("Error ServiceStart: ") + error.what());
    }
}

void TQV_Manager::ServiceStop(std::function<void()> stopped) {
    // Set at once so timer ticks that arrive while m_stop waits return without work.
    m_stopping = true;
    // m_stop is given three callbacks: whether any timer handler is busy, StopWork, and whether
    // the notification senders are busy; `stopped` goes to it as well.
    m_stop.Run(std::move(stopped));
}

void TQV_Manager::StopWork() {
    m_timerRead.Disable();
    m_timerCom.Disable();
    m_timerSec.Disable();
    // The command server stops before the NUT server, whose stop is preceded by abandoning the
    // logout wait.
    m_server.StopServers();
    // Clients leaving as the server stops must not end a wait in a power-off.
    m_logoutWait.Abandon();
    m_nutServer.Stop();
    m_hid.Release();
    m_status.Withdraw();
    // Cleared so that after a restart KeepStatusSnapshot does not skip the first text as
    // unchanged.
    m_statusText.clear();
    m_dispatcher.EventsRuner(2);
    // The next TimerSecTimer after a restart enumerates the USB devices again.
    m_usbEnumerated = false;
    m_log.Info("Service QV Manager Stopped");
}

void TQV_Manager::Reload() {
    // The same three loads as ServiceStart, without its startup warnings or the language scan.
    ALoadSettings();
    ALoadScheduler();
    ALoadEvents();
}

void TQV_Manager::ALoadSettings() {
    // Logins made under another password, or before there was one, must not outlive it.
    const std::string previousPassword = m_settings.ServerPassword;
    const bool previousAsServer = m_settings.AsServer;
    // The key may have been created or changed since the last load, with the passwords
    // encrypted anew under it.
    std::string passphraseError;
    // Read again on each load; an error is logged and the settings are still read with what
    // LoadPassphrase returned.
    m_passphrase = LoadPassphrase(m_options.paths, &passphraseError);
    if (!passphraseError.empty())
        m_log.Error("Error ALoadSettings: " + passphraseError);
    std::vector<std::string> problems;
    SettingsReader reader = m_store.Read(problems);
    for (const auto& problem : problems)
        m_log.Error("Error ALoadSettings: " + problem);
    try {
        // The inner catch applies what was read before the failure and rethrows; the outer one
        // logs it. Either way the port, board and server steps after ApplySettings are skipped for
        // that load.
        try {
            SettingsLoadHooks hooks{
                [this](bool debug) { m_log.SetDebug(debug); },
                [this](const std::string& programPath) {
                    // The path is only remembered for the manager: the load goes on without it.
                    std::string error = m_store.Update([&](SettingsDocument& document) {
                        document.SetString(setting::kProgrammPath, programPath);
                    });
                    if (!error.empty()) {
                        m_log.Error("Error ALoadSettings: \"Programm Path\" not written: " + error);
                    }
                }};
            ReadServiceSettings(reader, m_options.paths, m_passphrase, m_settings, m_log, hooks);
        } catch (...) {
            ApplySettings();  // what was read before the failing value
            throw;
        }
        // ApplySettings comes before the servers are switched, so SwitchNutServer sees the
        // identity just set.
        ApplySettings();
        KeepBoard();
        m_serial.Configure(m_settings.Port);
        m_router.SetPort(m_settings.Port);
        m_hid.SetPort(m_settings.Port);
        m_publisher.PublishData(board_post::kStatus, "0");
        m_server.SetMaxConnections(m_settings.MaxConnections);
        // A command server that cannot start throws here, which also skips SwitchNutServer for
        // this load.
        SwitchServers(m_settings.AsServer);
        if (m_settings.AsServer && m_settings.ServerPassword.empty()) {
            m_log.Error(
                "Warning ALoadSettings: the command server has no \"ServerPassword\": TEST, "
                "DOWN, CANCEL, GETEV, SETEV, GETSCH and SETSCH are refused until one is set");
        }
        SwitchNutServer(m_settings.NutServer);
    } catch (const std::exception& error) {
        m_log.Error(std::string("Error ALoadSettings: ") + error.what());
    }
    // Compared after the try, so even a load that failed part way closes the connections when the
    // password or the server switch changed.
    if (m_settings.ServerPassword != previousPassword || m_settings.AsServer != previousAsServer)
        m_server.CloseConnections();
    // Runs on every load, failed or not, unless the service is stopping.
    EnableTimers();
}

void TQV_Manager::ApplySettings() {
    const Settings& s = m_settings;
    m_log.SetDebug(s.Debug);
    m_texts.Select(s.Language);
    // Example: an "IntervalMs" of 1000 polls the UPS once a second instead of the starting 250 ms.
    m_timerCom.SetPeriod(std::chrono::milliseconds(s.IntervalMs));
    m_shutdown.SetSettings(
        {s.TimeOutServerShutdown, s.TimeOutClientsShutdown, s.TimeOutUpsShutdown, s.ShutdownMode});
    m_dataHistory.Configure(s.PathFileData, s.MaxSizeData);
    m_eventsHistory.Configure(s.PathFileEvents, s.MaxSizeEvents);
    m_monitor.SetSaveData(s.SaveData);
    m_dispatcher.SetSaveEvents(s.SaveEvents);
    // Each load builds a new backend and replaces the old one.
    m_power.Use(
        MakePowerControl({s.PowerControl, s.PowerOffCommand, s.SuspendCommand, s.HibernateCommand},
                         m_scheduler, m_log));
    // A changed user or password ends the connections that checked the old ones.
    m_nutServer.SetIdentity({s.NutUpsName, s.NutUpsDescription, s.NutUser, s.NutPassword});
    // Both servers take the same "MaxConnections".
    m_nutServer.SetMaxConnections(s.MaxConnections);
    m_logoutWait.SetLimit(std::chrono::seconds(s.NutLogoutWaitSeconds));
}

// Starts or stops the command server and the UDP echo; a server that cannot start throws.
void TQV_Manager::SwitchServers(bool on) {
    // Stopping needs no address parsing, so it cannot fail.
    if (!on) {
        m_server.StopServers();
        return;
    }
    std::string error;
    auto addresses = ParseListenAddresses(m_settings.ListenAddresses, error);
    // The first failure wins: an address list that does not parse never reaches StartServers.
    if (error.empty())
        error = m_server.StartServers(m_settings.CommunicationPort, m_settings.UdpPort, addresses);
    if (!error.empty())
        throw std::runtime_error(error);
    // The ports bound, which a port of 0 leaves to the system.
    m_log.Info("Command server listening on TCP port " + std::to_string(m_server.TcpPort()) +
               ", UDP port " + std::to_string(m_server.UdpPort()));
}

void TQV_Manager::SwitchNutServer(bool on) {
    if (!on) {
        m_nutServer.Stop();
        return;
    }
    // Three checks in order, each only if the one before passed: the UPS name, the listen
    // addresses, then the start itself.
    std::string error = NutUpsNameProblem(m_settings.NutUpsName);
    std::vector<asio::ip::address> addresses;
    if (error.empty())
        addresses = ParseListenAddresses(m_settings.NutListenAddresses, error,
                                         setting::kNutListenAddresses);
    if (error.empty())
        error = m_nutServer.Start(m_settings.NutPort, addresses);
    // Thrown to ALoadSettings, which logs it under its own prefix.
    if (!error.empty())
        throw std::runtime_error("NUT server: " + error);
    m_log.Info("NUT server listening on TCP port " + std::to_string(m_nutServer.Port()));
    const NutIdentity& identity = m_nutServer.Identity();
    // Logged only after a successful start, since only then can a client be refused.
    if (identity.user.empty() || identity.password.empty()) {
        m_log.Error(
            "Warning ALoadSettings: the NUT server has no \"NUT User\" or no \"NUT "
            "Password\": LOGIN, PRIMARY, FSD and INSTCMD are refused until both are set");
    }
}

std::optional<NutUpsView> TQV_Manager::UpsNow() const {
    // No view while the link is lost or before any reply, so the NUT server then has no UPS facts
    // at all.
    if (m_linkState.CommLost || m_linkState.LastReply.empty())
        return std::nullopt;
    // The text fields become string_views of m_linkState's texts, so the view is only good until
    // those texts change.
    return NutUpsView{m_linkState.LastReply,       m_linkState.InfoText,
                      m_linkState.BatteryCharge,   m_linkState.RuntimeSeconds,
                      m_shutdown.CountdownTicks(), m_shutdown.ClientsShutdownDue()};
}

void TQV_Manager::StartNetworkShutdown() {
    // Uses the configured server and clients timeouts, unlike the schedule runner, which supplies
    // its own.
    m_shutdown.StartCountdown(m_settings.TimeOutServerShutdown, m_settings.TimeOutClientsShutdown);
    m_dispatcher.EventsRuner(5);
}

void TQV_Manager::EnableTimers() {
    // Keeps a reload that arrives during a stop from restarting the timers.
    if (m_stopping)
        return;
    m_timerCom.Enable();
    m_timerRead.Enable();
    m_timerSec.Enable();
}

// The board is kept across reloads; one that is missing or was tampered with is opened anew.
// Never throws: a board that cannot be opened is logged and tried again at the next tick.
void TQV_Manager::KeepBoard() {
    m_boardKeeper.Keep(m_options.paths.boardName);
}

// Changes at most once a second while a countdown runs; published at once, never waiting.
void TQV_Manager::KeepStatusSnapshot() {
    // Example: while a countdown runs only its seconds change, so the text differs at most once a
    // second and is otherwise skipped as unchanged.
    std::string text =
        EncodeStatusSnapshot({m_linkState.LastReply, m_linkState.InfoText, m_linkState.CommLost,
                              CountdownSeconds(m_shutdown.CountdownTicks()),
                              m_linkState.BatteryCharge, m_linkState.RuntimeSeconds});
    if (text == m_statusText)
        return;
    std::string error = m_status.Publish(StatusObjectName(m_options.paths.boardName), text);
    // The same error is logged once, not on every tick; a new or different one is logged again.
    if (!error.empty() && error != m_statusError)
        m_log.Error("Error TimerReadTimer: the status for readers cannot be published: " + error);
    m_statusError = error;
    // After a failure the remembered text is emptied, so the next tick publishes again even if
    // nothing changed.
    m_statusText = error.empty() ? text : std::string();
}

void TQV_Manager::ALoadEvents() {
    m_log.Info("Loading Events...");
    try {
        std::string path = ProgramFile(kEventsFileName);
        // A missing file is not an error; the events already held are kept.
        if (FileExists(path))
            m_events.LoadFromFile(path);
    } catch (const std::exception& error) {
        m_log.Error(std::string("Error ALoadEvents: ") + error.what());
    }
    // Runs even after a load threw part way.
    m_events.SortByEventID();  // also what a broken file left, so that lookups work
}

void TQV_Manager::ALoadScheduler() {
    m_log.Info("Loading Schedule...");
    try {
        std::string path = ProgramFile(kScheduleFileName);
        if (FileExists(path))
            m_schedule.LoadFromFile(path);
    } catch (const std::exception& error) {
        m_log.Error(std::string("Error ALoadScheduler: ") + error.what());
    }
    // Problems are only logged; the schedule is kept as loaded.
    for (const auto& problem : ScheduleProblems(m_schedule)) {
        m_log.Error("Error ALoadScheduler: " + problem);
    }
    m_schedule.SortByDateSchedule();
    // Called after every load, so the runner does not go on from the day it knew under the old
    // schedule.
    m_scheduleRunner.ForgetDay();
}

void TQV_Manager::TimerReadTimer(std::function<void()> done) {
    // `done` is called on every path, including a stop and a caught exception, so the timer can
    // fire again.
    if (m_stopping)
        return done();
    try {
        LocalDateTime now = m_clock.Now();
        m_scheduleRunner.Refresh(now);
        m_boardCommands.Take(m_options.paths.boardName);
        m_shutdown.Tick();
        KeepStatusSnapshot();
        // A new scheduled start is only checked while no scheduled shutdown is under way.
        if (!m_scheduleRunner.ScheduledShutdownActive())
            m_scheduleRunner.CheckStart(now);
    } catch (const std::exception& error) {
        m_log.Error(std::string("Error TimerReadTimer: ") + error.what());
    }
    done();
}

void TQV_Manager::TimerComTimer(std::function<void()> done) {
    if (m_stopping)
        return done();
    // `done` is handed to PollUps, so this tick ends when the poll says it has.
    m_monitor.PollUps(std::move(done));
}

void TQV_Manager::TimerSecTimer(std::function<void()> done) {
    if (m_stopping)
        return done();
    try {
        if (!m_usbEnumerated) {
            m_log.Info("First start, Enumerate USB Devices");
            m_hid.Enumerate();
            // Set only after Enumerate returns; if it throws, enumeration is tried again the next
            // second.
            m_usbEnumerated = true;
        }
        m_monitor.CheckLinkLoss();
        m_dispatcher.QueueTick();
        m_guard.Tick();
    } catch (const std::exception& error) {
        m_log.Error(std::string("Error TimerSecTimer: ") + error.what());
    }
    done();
}

}  // namespace qv
