#include "manager/manager_control.h"

#include "link/ups_protocol.h"
#include "platform/serial_line.h"
#include "platform/serial_port.h"

#include <exception>

namespace qv {

namespace {

using namespace std::chrono_literals;

constexpr auto kBoardTickPeriod = 250ms;
constexpr auto kTimerSecPeriod = 1000ms;
constexpr auto kTickAfterEvent = 100ms;

}  // namespace

ManagerControl::ManagerControl(ManagerPlatform platform, const TSchedulerCollection& schedule,
                               TMapMemory& board, std::string boardName, Outputs outputs)
    : m_platform(platform),
      m_out(std::move(outputs)),
      m_events(m_out.events, m_settings),
      m_serviceStatus(boardName, m_out.countdown),
      m_beat(platform.scheduler),
      m_timerStart(m_beat, [this](auto done) { TimerStartTimer(std::move(done)); }),
      m_timerCom(m_beat, [this](auto done) { TimerComTimer(std::move(done)); }),
      m_timerSec(m_beat, [this](auto done) { TimerSecTimer(std::move(done)); }),
      m_hid(platform.hidBackend, platform.scheduler, m_linkState, platform.log,
            {[this] { return LinkIdle(); }, [this] { HidCtlDeviceUnplug(); },
             [this](std::string reply) { m_monitor.UsbStatusPushed(reply); },
             [this](const HidDeviceInfo& device) {
                 if (m_out.usbUpsHeld)
                     m_out.usbUpsHeld(device.vendorId, device.productId);
             }}),
      m_serial(platform.serialPort, platform.scheduler, m_beat, m_linkState, platform.log,
               {[this] { return m_timerStart.Period(); }, [this] { return LinkIdle(); },
                [this](LineError) {
                    if (!Terminating())
                        m_lamps.Light(LinkLamp::RxD);
                }},
               [this](std::string block) { m_monitor.RouteReply(block); }),
      m_router(m_serial, m_hid, m_timerStart, platform.log, false),
      m_relay(board, std::move(boardName),
              {[this](std::string_view reply) { m_out.statusReply(reply); },
               [this](std::string_view info) { m_linkState.InfoText = info; },
               [this] { m_out.resetDisplay(); }, [this] { m_lamps.Light(LinkLamp::DxS); },
               [this] { m_lamps.Light(LinkLamp::RxS); }}),
      m_link(m_router, platform.serialPort, m_relay, m_lamps, platform.log,
             [this] { return m_settings.relayMode; }),
      m_scheduleRunner(
          schedule, platform.clock,
          {m_events,
           [this](int server, int clients) { m_shutdown.StartCountdown(server, clients); },
           platform.log},
          ScheduleRunnerOptions::Manager()),
      m_shutdown(
          {m_events, m_link, m_scheduleRunner, platform.power, platform.log, m_out.countdown},
          CountdownOptions{ShutdownMark::EveryCountdown, false}),
      m_replyToDisplay(*this),
      // The manager's poll: six information requests, its own description text, nothing
      // posted on the board.
      m_monitor(m_link, m_linkState,
                {m_noPosts, m_noPosts, m_events, m_replyToDisplay, platform.log},
                MonitorOptions{kInfoRequests, true, false}) {
    m_timerCom.SetPeriod(kBoardTickPeriod);
    m_timerSec.SetPeriod(kTimerSecPeriod);
}

ManagerControl::~ManagerControl() {
    Stop();
    m_hid.Release();
    m_serial.Close();
}

void ManagerControl::Configure(const ControlSettings& settings) {
    bool wasRelaying = m_settings.relayMode;
    m_settings = settings;
    if (!settings.relayMode)
        m_serviceStatus.Forget();
    m_timerStart.SetPeriod(settings.interval);
    m_shutdown.SetRelay(settings.relayMode);
    m_shutdown.SetSettings({settings.serverMinutes, 0, 0, settings.shutdownMode});
    m_router.SetPort(settings.port);
    m_hid.SetPort(settings.port);
    ClearReplySeen();
    m_answerTold = false;
    if (settings.relayMode) {
        m_serial.Close();
        m_hid.Release();
        return;
    }
    m_serial.Configure(settings.port);
    if (wasRelaying && m_started)
        m_hid.Enumerate();
}

void ManagerControl::SetShutdownMode(int mode) {
    m_settings.shutdownMode = mode;
    ShutdownSettings settings = m_shutdown.Settings();
    settings.shutdownMode = mode;
    m_shutdown.SetSettings(settings);
}

void ManagerControl::UseChosenPort(const std::string& port) {
    if (m_settings.relayMode)
        return;
    m_monitor.PortChanged();
    m_out.resetDisplay();
    ControlSettings settings = m_settings;
    settings.port = port;
    Configure(settings);
}

void ManagerControl::SetServerMinutes(int minutes) {
    m_settings.serverMinutes = minutes;
    ShutdownSettings settings = m_shutdown.Settings();
    settings.serverMinutes = minutes;
    m_shutdown.SetSettings(settings);
}

void ManagerControl::SetPollInterval(std::chrono::milliseconds interval) {
    m_settings.interval = interval;
    m_timerStart.SetPeriod(interval);
}

std::string ManagerControl::UsePort(const std::string& port) {
    // A port another program has open is its, not a UPS's to try: the search writes nothing
    // into another program's terminal.
    if (std::string device = SerialDevicePath(port); !device.empty()) {
        if (std::string holder = ProcessHoldingDevice(device); !holder.empty())
            return "Device " + port + " is open in " + holder;
    }
    m_settings.port = port;
    m_router.SetPort(port);
    m_hid.SetPort(port);
    ClearReplySeen();
    m_answerTold = false;
    // The sends left unanswered on the port before count nothing against this one.
    m_linkState.UnansweredSends = 0;
    m_serial.Configure(port);
    if (!m_router.IsUsbPort() && !m_serial.IsOpen())
        return "Device " + port + " can not be opened";
    return "";
}

void ManagerControl::Start() {
    m_started = true;
    if (!m_settings.relayMode)
        m_hid.Enumerate();
    m_timerStart.Enable();
    m_timerCom.Enable();
}

void ManagerControl::Stop() {
    m_timerStart.Disable();
    m_timerCom.Disable();
    m_timerSec.Disable();
}

void ManagerControl::TimerSecSoon() {
    m_timerSec.SetPeriod(kTickAfterEvent);
    m_timerSec.Enable();
}

void ManagerControl::BatteryTest() {
    m_link.SendCommand(kTestCommand);
}

void ManagerControl::ShutdownUps(int minutes) {
    m_shutdown.UserShutdown(minutes);
}

void ManagerControl::CancelShutdown() {
    m_shutdown.UserCancel();
}

// The poll: the core's poll step over the manager's link. While relaying there is none: the
// service posts the readings and publishes its description by itself.
void ManagerControl::TimerStartTimer(std::function<void()> done) {
    if (Terminating() || m_settings.relayMode)
        return done();
    m_monitor.PollUps(std::move(done));
}

// The board: the date's task, the service's posts, the countdown, the lamps, then the start of
// today's task. An error is logged (once while it repeats) and the timer runs on.
void ManagerControl::TimerComTimer(std::function<void()> done) {
    if (Terminating())
        return done();
    std::string error;
    try {
        LocalDateTime now = m_platform.clock.Now();
        m_scheduleRunner.Refresh(now);
        m_relay.Tick();
        if (m_settings.relayMode)
            m_serviceStatus.Tick();
        m_shutdown.Tick();
        if (!Terminating()) {
            m_lamps.Tick();
            if (!m_settings.relayMode && !m_scheduleRunner.ScheduledShutdownActive())
                m_scheduleRunner.CheckStart(now);
        }
    } catch (const std::exception& failure) {
        error = failure.what();
    }
    if (!error.empty() && error != m_tickError)
        m_platform.log.Error("(2088): " + error);
    m_tickError = error;
    done();
}

// The manager's second, idle while it ends: the link, the notification queue, then a requested
// port search. The timer is back on its whole second afterwards in every case.
void ManagerControl::TimerSecTimer(std::function<void()> done) {
    if (!Terminating())
        TimerSecSteps();
    m_timerSec.SetPeriod(kTimerSecPeriod);
    done();
}

void ManagerControl::TimerSecSteps() {
    if (!m_settings.relayMode)
        CheckLinkLoss();
    if (!m_settings.relayMode && ReplySeen() && !m_answerTold && m_upsAnswered) {
        m_answerTold = true;
        m_upsAnswered();
    }
    m_out.queueTick();
    if (m_searchRequested && m_startPortSearch) {
        m_searchRequested = false;
        m_startPortSearch(std::exchange(m_searchByPerson, false));
    }
}

// More than three unanswered serial sends lose the link once (event 8); the port list moves to
// its second entry and a port search is asked for.
void ManagerControl::CheckLinkLoss() {
    bool wasLost = m_linkState.CommLost;
    m_monitor.CheckLinkLoss();
    if (wasLost || !m_linkState.CommLost)
        return;
    m_out.linkLost();
    m_searchRequested = true;
}

void ManagerControl::HidCtlDeviceUnplug() {
    if (m_settings.relayMode || !m_router.IsUsbPort())
        return;
    m_monitor.UsbUnplugged();
    m_out.linkLost();
}

}  // namespace qv
