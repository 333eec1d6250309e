// The manager's monitoring and control on a fake loop and clock: its own poll over a fake serial
// port, the relay through the service's board (the fixture's), the countdown shown in a real
// window, and the power control faked.
#include "manager/manager_control.h"

#include "manager/main_tab.h"
#include "manager/main_window.h"
#include "manager/simple_face.h"
#include "manager/status_display.h"
#include "manager/status_lamp.h"
#include "platform/published_status.h"
#include "shared/board_fixture.h"
#include "shared/board_posts.h"
#include "shared/date_time.h"
#include "shared/schedule_model.h"
#include "shared/status_snapshot.h"
#include "support/fake_clock.h"
#include "support/fake_hid_backend.h"
#include "support/fake_scheduler.h"
#include "support/fake_serial_port.h"
#include "support/recording_sinks.h"
#include "support/shm_object.h"
#include "support/shutdown_fakes.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include "manager/qstring_printer.h"

namespace qv {
namespace {

using namespace std::chrono_literals;

constexpr const char* kNormalReply = "(230.0 140.0 230.0 020 50.0 13.7 35.0 00001001\r";
constexpr const char* kMainsFailReply = "(000.0 140.0 230.0 020 50.0 12.7 35.0 10001001\r";
constexpr const char* kTestReply = "(230.0 140.0 230.0 020 50.0 13.7 35.0 00001101\r";

class ManagerControlTest : public test::BoardTest {
  protected:
    ManagerControlTest() {
        display = std::make_unique<StatusDisplay>(control.Shutdown(), log);
        display->SetChanged([this] { window.Render(*display); });
        window.SetBalloon(
            [this](const QString& title, const QString& text, QSystemTrayIcon::MessageIcon) {
                balloons << title + ": " + text;
            });
    }

    // Watching the UPS on a serial port; the poll waits ten minutes unless a test says otherwise.
    static ControlSettings Alone(int mode = 0) {
        ControlSettings settings;
        settings.interval = 600s;
        settings.serverMinutes = 2;
        settings.shutdownMode = mode;
        return settings;
    }
    static ControlSettings Relaying() {
        ControlSettings settings = Alone();
        settings.relayMode = true;
        return settings;
    }
    // The control started with its one-second timer, as after the manager's settings load.
    void Start(const ControlSettings& settings) {
        control.Configure(settings);
        control.Start();
        control.StartTimerSec();
    }
    // The UPS's answer arrives and is taken as a block once the line is quiet.
    void Answer(const std::string& reply) {
        port.Arrive(reply);
        scheduler.Advance(100ms);
    }
    // The second figures that the countdown labels showed, one per change, over `ticks` ticks.
    QStringList CountdownShown(int ticks) {
        QStringList shown;
        for (int i = 0; i < ticks; ++i) {
            scheduler.Advance(250ms);
            QString now = window.tb1->LCountdown1->text();
            if (shown.isEmpty() || shown.back() != now)
                shown << now;
        }
        return shown;
    }

    test::FakeScheduler scheduler;
    test::FakeClock wallClock;
    test::FakeSerialPort port;
    test::FakeHidBackend hid;
    test::FakePower power;
    test::RecordingLog log{false};
    test::RecordingEvents events;
    TSchedulerCollection schedule;
    TMapMemory managerView{clock};
    LanguageTexts texts;
    MainWindow window{texts};
    QStringList balloons;
    int linkLosses = 0;
    std::vector<std::pair<uint16_t, uint16_t>> heldUsb;
    // The steps of TimerSec as they came: "L" the link lost, "Q" the queue's tick, "S" (a test's)
    // the port search started.
    std::string secondSteps;
    bool terminating = false;
    ManagerControl control{
        ManagerPlatform{scheduler, wallClock, port, hid, power, log},
        schedule,
        managerView,
        name,
        {events, &window, [this](std::string_view reply) { display->ShowStatusReply(reply); },
         [this] { display->ResetDisplay(); },
         [this] {
             ++linkLosses;
             secondSteps += "L";
             display->ResetDisplay();
         },
         [this] { return terminating; }, [this] { secondSteps += "Q"; },
         [this](uint16_t vendorId, uint16_t productId) {
             heldUsb.emplace_back(vendorId, productId);
         }}};
    std::unique_ptr<StatusDisplay> display;
};

TEST_F(ManagerControlTest, AloneThePollAsksSixTimesForTheDescriptionThenForTheStatus) {
    ControlSettings settings = Alone();
    settings.interval = 1s;
    Start(settings);
    EXPECT_EQ(port.openedDevice, "/dev/ttyS0");
    for (int poll = 0; poll < 8; ++poll) {
        scheduler.Advance(900ms);
        Answer("no description here\r");  // an answer, but no information reply
    }
    std::vector<std::string> expected(6, "I\r");
    expected.insert(expected.end(), 2, "Q1\r");
    EXPECT_EQ(port.written, expected);
    EXPECT_TRUE(events.raised.empty());
    EXPECT_EQ(control.Description(), "");
}

TEST_F(ManagerControlTest, AloneTheDescriptionAndTheReadingsComeFromTheUps) {
    ControlSettings settings = Alone();
    settings.interval = 1s;
    Start(settings);
    scheduler.Advance(1000ms);
    Answer("#MAKER CO      SMART 1000  V1.0\r");
    EXPECT_EQ(control.Description(), "MAKER CO\rSMART 1000\rV1.0");
    EXPECT_EQ(events.raised, std::vector<int>{9});
    scheduler.Advance(900ms);
    Answer(kNormalReply);
    EXPECT_EQ(port.written, (std::vector<std::string>{"I\r", "Q1\r"}));
    EXPECT_EQ(display->LastReply(), "230.0 140.0 230.0 020 50.0 13.7 35.0 00001001");
    EXPECT_TRUE(control.Lamps().Lit(LinkLamp::RxD));
    // A mains failure: the red lamp, event 10 and the countdown.
    scheduler.Advance(900ms);
    Answer(kMainsFailReply);
    EXPECT_TRUE(window.tb1->Lamp(0)->Lit());
    EXPECT_EQ(events.raised, (std::vector<int>{9, 10}));
    EXPECT_TRUE(window.CountdownShown());
}

TEST_F(ManagerControlTest, OverUsbTheFirstPairTwoQuestionInAStatusReplyReads19) {
    hid.SetDevices({{"/dev/hidraw3", 0x0665, 0x5161, "USB to Serial", 9, 9, 0}});
    // Each reply as the UPS sends it: eight characters per input report.
    for (std::string_view reply :
         {"#MAKER CO  SMART  V1\r", "(2?0.0 140.0 230.0 020 50.0 13.7 35.0 00001001\r"})
        for (size_t at = 0; at < reply.size(); at += 8)
            hid.AddInput(test::FakeHidBackend::TextReport(reply.substr(at, 8)));
    ControlSettings settings = Alone();
    settings.port = "USB";
    settings.interval = 1s;
    Start(settings);
    EXPECT_EQ(port.opens, 0);
    // The exchanges run on reader threads and hand their replies back to the loop.
    auto runUntil = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 500 && !done(); ++i) {
            std::this_thread::sleep_for(10ms);
            scheduler.RunPosts();
        }
        return done();
    };
    scheduler.Advance(1000ms);
    ASSERT_TRUE(runUntil([&] { return !control.Description().empty(); }));
    EXPECT_EQ(control.Description(), "MAKER CO\rSMART\rV1");
    scheduler.Advance(1000ms);
    ASSERT_TRUE(runUntil([&] { return !display->LastReply().empty(); }));
    EXPECT_EQ(display->LastReply(), "190.0 140.0 230.0 020 50.0 13.7 35.0 00001001");
    EXPECT_TRUE(control.Lamps().Lit(LinkLamp::RxD));
    EXPECT_EQ(events.raised, std::vector<int>{9});
    // The device taken is announced with its ids (the task dialog offers a power-on time by them).
    EXPECT_EQ(heldUsb, (std::vector<std::pair<uint16_t, uint16_t>>{{0x0665, 0x5161}}));
}

TEST_F(ManagerControlTest, TheLinkIsLostOnceAfterTheFourthUnansweredSendAndAPortSearchIsAskedFor) {
    ControlSettings settings = Alone();
    settings.interval = 1s;
    Start(settings);
    scheduler.Advance(3999ms);
    EXPECT_EQ(port.written.size(), 3u);
    EXPECT_TRUE(events.raised.empty());
    scheduler.Advance(1ms);  // the fourth send, then the one-second check
    EXPECT_EQ(events.raised, std::vector<int>{8});
    EXPECT_EQ(linkLosses, 1);
    EXPECT_TRUE(control.SearchRequested());
    EXPECT_EQ(secondSteps, "QQQLQ") << "the link is checked before the queue ticks";
    scheduler.Advance(5s);
    EXPECT_EQ(events.raised, std::vector<int>{8});
    EXPECT_EQ(linkLosses, 1);
    // The request stays until a search takes it at the next one-second tick, after the queue's.
    int searches = 0;
    bool byPerson = true;
    control.SetPortSearch([&](bool person) {
        ++searches;
        byPerson = person;
        secondSteps += "S";
    });
    scheduler.Advance(1s);
    EXPECT_EQ(searches, 1);
    EXPECT_FALSE(byPerson) << "a lost link's search is the program's own";
    EXPECT_FALSE(control.SearchRequested());
    EXPECT_EQ(secondSteps, "QQQLQQQQQQQS");
}

// The notification runner asks for it once an event's actions are queued, also before the
// settings load has started the timer.
TEST_F(ManagerControlTest, AQueuedEventBringsTheNextSecondForwardTo100msThenItIsBackOnItsSecond) {
    for (bool started : {true, false}) {
        SCOPED_TRACE(started);
        control.Stop();
        secondSteps.clear();
        control.Configure(Alone());
        if (started)
            control.StartTimerSec();
        scheduler.Advance(300ms);
        control.TimerSecSoon();
        EXPECT_EQ(control.TimerSec().Period(), 100ms);
        scheduler.Advance(99ms);
        EXPECT_EQ(secondSteps, "");
        scheduler.Advance(1ms);
        EXPECT_EQ(secondSteps, "Q");
        EXPECT_EQ(control.TimerSec().Period(), 1000ms) << "back on its whole second";
        scheduler.Advance(999ms);
        EXPECT_EQ(secondSteps, "Q");
        scheduler.Advance(250ms);  // at the first beat a whole second later
        EXPECT_EQ(secondSteps, "QQ");
    }
}

TEST_F(ManagerControlTest, WhileTheManagerEndsTheSecondIdlesAndRunsOnUntilTheControlStops) {
    ControlSettings settings = Alone();
    settings.interval = 1s;
    control.SetPortSearch([this](bool) { secondSteps += "S"; });
    control.RequestPortSearch();
    terminating = true;
    Start(settings);
    control.TimerSecSoon();
    scheduler.Advance(5s);
    EXPECT_EQ(secondSteps, "");
    EXPECT_TRUE(control.SearchRequested());
    EXPECT_TRUE(control.TimerSec().Enabled());
    EXPECT_EQ(control.TimerSec().Period(), 1000ms);
    terminating = false;
    scheduler.Advance(1s);
    EXPECT_EQ(secondSteps, "QS");
    control.Stop();
    EXPECT_FALSE(control.TimerSec().Enabled());
    scheduler.Advance(5s);
    EXPECT_EQ(secondSteps, "QS");
}

TEST_F(ManagerControlTest, ShutdownUpsCountsTheLabelsDownFrom119To0ThenSendsS01AndPowersOff) {
    Start(Alone());
    control.ShutdownUps(2);
    EXPECT_FALSE(window.tb1->LLCountdown1->isHidden());
    EXPECT_FALSE(window.tb1->btShutdown->isEnabled());
    EXPECT_TRUE(window.tb1->btCancel->isEnabled());
    QStringList expected;
    for (int second = 119; second >= 0; --second)
        expected << QString::number(second);
    EXPECT_EQ(CountdownShown(2 * 240), expected);
    EXPECT_EQ(window.windowTitle(), "Shutdown Windows after, sec: 0");
    // The window is hidden: each second is also told in a balloon.
    ASSERT_EQ(balloons.size(), 120);
    EXPECT_EQ(balloons.front(), "Shutdown: Windows Shutdown after (sec): 119");
    EXPECT_EQ(port.written, std::vector<std::string>{"S01\r"});
    EXPECT_EQ(power.requests, std::vector<PowerAction>{PowerAction::PowerOff});
    EXPECT_EQ(events.raised, std::vector<int>{21});
}

TEST_F(ManagerControlTest, AfterASuspendOrHibernateTheWindowShowsNoCountdownAndNoCommandWent) {
    const struct {
        int mode;
        PowerAction action;
    } cases[] = {{1, PowerAction::Suspend}, {2, PowerAction::Hibernate}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        power.requests.clear();
        events.raised.clear();
        Start(Alone(c.mode));
        control.ShutdownUps(1);
        scheduler.Advance(61s);
        EXPECT_TRUE(port.written.empty());
        EXPECT_EQ(power.requests, std::vector<PowerAction>{c.action});
        EXPECT_FALSE(window.CountdownShown());
        EXPECT_FALSE(window.tb1->LLCountdown1->isVisibleTo(&window));
        EXPECT_TRUE(window.tb1->btShutdown->isEnabled());
        EXPECT_TRUE(window.tabSimple->btTest1->isEnabled());
        EXPECT_FALSE(window.tb1->btCancel->isEnabled());
        EXPECT_FALSE(control.Shutdown().ForcedShutdown());
        EXPECT_EQ(control.Shutdown().CountdownTicks(), 0);
        EXPECT_EQ(window.windowTitle(), "Quorvane Manager (Simple Interface)");
        EXPECT_EQ(events.raised, std::vector<int>{21});  // woken up: no event 4
    }
}

TEST_F(ManagerControlTest, ShutdownUpsIsDisabledWhileTheTestLampIsLit) {
    Start(Alone());
    Answer(kTestReply);
    EXPECT_TRUE(window.tb1->Lamp(5)->Lit());
    EXPECT_FALSE(window.tb1->btShutdown->isEnabled());
    Answer(kNormalReply);
    EXPECT_TRUE(window.tb1->btShutdown->isEnabled());
}

TEST_F(ManagerControlTest, TheBatteryTestGoesOnlyToAnIdleOpenSerialPort) {
    const struct {
        const char* name;
        bool deviceThere;
        bool busy;
        std::vector<std::string> written;
    } cases[] = {
        {"idle", true, false, {"T\r"}},
        {"busy", true, true, {}},
        {"closed", false, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        port.written.clear();
        port.deviceThere = c.deviceThere;
        port.busy = c.busy;
        control.Configure(Alone());
        control.BatteryTest();
        scheduler.Advance(1ms);
        EXPECT_EQ(port.written, c.written);
    }
}

TEST_F(ManagerControlTest, TheSendLampIsLitBySendsAndPutOutAtTheThirdBoardTick) {
    Start(Alone());
    control.BatteryTest();
    EXPECT_TRUE(control.Lamps().Lit(LinkLamp::TxD));
    EXPECT_FALSE(control.Lamps().Lit(LinkLamp::RxD));
    scheduler.Advance(500ms);
    EXPECT_TRUE(control.Lamps().Lit(LinkLamp::TxD));
    scheduler.Advance(250ms);
    EXPECT_FALSE(control.Lamps().Lit(LinkLamp::TxD));
}

TEST_F(ManagerControlTest, RelayingTheTestIsPostedToTheServiceAndItsPostsAreShown) {
    Start(Relaying());
    control.BatteryTest();
    EXPECT_TRUE(port.written.empty());
    EXPECT_EQ(port.opens, 0);
    EXPECT_TRUE(control.Lamps().Lit(LinkLamp::RxS));
    auto post = TakePost(board, kCommandPointer);
    ASSERT_TRUE(post);
    EXPECT_EQ(post->first, "UPS");
    EXPECT_EQ(post->second, "T\r");
    // The manager asks the UPS nothing through the service (the service would raise
    // "communication established" for it): the description is the service's own.
    scheduler.Advance(600s);
    EXPECT_FALSE(TakePost(board, kCommandPointer));
    StatusPublisher service;
    StatusSnapshot status{"230.0 140.0 230.0 020 50.0 13.7 35.0 00001001", " MAKER\rSMART\rV1",
                          false, 0};
    ASSERT_EQ(service.Publish(StatusObjectName(name), EncodeStatusSnapshot(status)), "");
    scheduler.Advance(250ms);
    EXPECT_EQ(control.Description(), " MAKER\rSMART\rV1");
    // A mains failure posted by the service: the red lamp, but no countdown of the manager's:
    // the service counts down with the delays it has, and the window shows its countdown.
    ASSERT_TRUE(PublishData(board, "DataUPS", "000.0 140.0 230.0 020 50.0 12.7 35.0 10001001"));
    scheduler.Advance(250ms);
    EXPECT_TRUE(control.Lamps().Lit(LinkLamp::DxS));
    EXPECT_TRUE(window.tb1->Lamp(0)->Lit());
    EXPECT_EQ(control.Shutdown().CountdownTicks(), 0);
    status.countdownSeconds = 239;
    ASSERT_EQ(service.Publish(StatusObjectName(name), EncodeStatusSnapshot(status)), "");
    scheduler.Advance(250ms);
    EXPECT_EQ(window.tb1->LCountdown1->text(), "239");
    scheduler.Advance(600s);
    EXPECT_FALSE(TakePost(board, kCommandPointer)) << "nothing posted at a countdown's end";
    EXPECT_TRUE(power.requests.empty());
    EXPECT_TRUE(events.raised.empty());  // the service notifies
    service.Withdraw();
}

struct CancelCase {
    const char* name;
    bool relay;
    bool counting;
    std::vector<int> events;
};

class ManagerCancelTest : public ManagerControlTest,
                          public ::testing::WithParamInterface<CancelCase> {};

TEST_P(ManagerCancelTest, CancelHidesTheLabelsAndWithdrawsTheUpsCommand) {
    const CancelCase& c = GetParam();
    Start(c.relay ? Relaying() : Alone());
    if (c.counting) {
        control.ShutdownUps(2);
        scheduler.Advance(10s);
    }
    control.CancelShutdown();
    EXPECT_FALSE(window.CountdownShown());
    EXPECT_FALSE(window.tb1->LCountdown1->isVisibleTo(&window));
    EXPECT_FALSE(window.tb1->btCancel->isEnabled());
    EXPECT_FALSE(control.Shutdown().ForcedShutdown());
    EXPECT_EQ(events.raised, c.events);
    if (c.relay) {
        EXPECT_TRUE(port.written.empty());
        auto post = TakePost(board, kCommandPointer);
        ASSERT_TRUE(post);
        EXPECT_EQ(post->second, "C\r");
    } else {
        EXPECT_EQ(port.written, std::vector<std::string>{"C\r"});
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, ManagerCancelTest,
                         ::testing::Values(CancelCase{"AloneCounting", false, true, {21, 4}},
                                           CancelCase{"AloneWithoutCountdown", false, false, {}},
                                           CancelCase{"RelayingCounting", true, true, {}},
                                           CancelCase{"RelayingWithoutCountdown", true, false, {}}),
                         [](const auto& param) { return std::string(param.param.name); });

struct ExpiryCase {
    const char* name;
    bool scheduled;
    const char* command;
    std::vector<int> events;
};

class ManagerExpiryTest : public ManagerControlTest,
                          public ::testing::WithParamInterface<ExpiryCase> {};

TEST_P(ManagerExpiryTest, TheShutdownCommandCarriesTodaysPowerOnDelay) {
    const ExpiryCase& c = GetParam();
    if (c.scheduled) {
        // Today at 17:05 with the UPS on again 1 h 30 min later; the clock says 17:04:09.
        TaskValues task;
        task.firstDay = task.endDay = DayNumber(wallClock.now);
        task.offHour = 17;
        task.offMinute = 5;
        task.powerOn = PowerOnKind::After;
        task.onHour = 1;
        task.onMinute = 30;
        PlaceTask(schedule, task);
    }
    Start(Alone());
    if (!c.scheduled)
        control.ShutdownUps(1);
    scheduler.Advance(61s);
    EXPECT_EQ(port.written, std::vector<std::string>{c.command});
    EXPECT_EQ(events.raised, c.events);
}

INSTANTIATE_TEST_SUITE_P(Tasks, ManagerExpiryTest,
                         ::testing::Values(ExpiryCase{"ShutdownUps", false, "S01\r", {21}},
                                           ExpiryCase{"TodaysTask", true, "S01R0090\r", {3, 20}}),
                         [](const auto& param) { return std::string(param.param.name); });

// A board name another user squats while no service runs fails every tick, four times a second:
// the error is logged once, and again once it has gone and come back.
TEST_F(ManagerControlTest, ABoardErrorThatRepeatsIsLoggedOnceAndAgainWhenItReturns) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root makes a board name belong to another user";
    auto errors = [&] {
        return std::count_if(log.errors.begin(), log.errors.end(),
                             [](const std::string& line) { return line.starts_with("(2088): "); });
    };
    auto spoil = [&] {
        std::filesystem::remove(test::ShmPath(name));
        test::WriteFile(test::ShmPath(name), "x");
        ASSERT_EQ(::chown(test::ShmPath(name).c_str(), 65534, 65534), 0);
    };
    spoil();
    Start(Relaying());
    for (int i = 0; i < 40; ++i)
        scheduler.Advance(250ms);
    EXPECT_EQ(errors(), 1) << ::testing::PrintToString(log.errors);
    std::filesystem::remove(test::ShmPath(name));  // no board: nothing to report
    for (int i = 0; i < 8; ++i)
        scheduler.Advance(250ms);
    spoil();
    for (int i = 0; i < 8; ++i)
        scheduler.Advance(250ms);
    EXPECT_EQ(errors(), 2);
}

}  // namespace
}  // namespace qv
