// The service with a HID Power Device UPS on the fake backend: what the UPS sends by itself
// raises the events and starts the countdown, and the countdown's end and a scheduled power-on
// reach the UPS as its delays.
#include "service_module_fixture.h"

#include "link/hid_hex.h"
#include "shared/date_time.h"
#include "shared/schedule_model.h"
#include "shared/scheduler_collection.h"
#include "support/hid_captures.h"

#include <gtest/gtest.h>

#include <thread>

namespace qv {
namespace {

using namespace std::chrono_literals;
using test::FakeHidBackend;
using test::Hex;

// A CyberPower CP1500PFCLCD on mains. Its delays count minutes.
const char* const kOnMains[] = {"0b 11",    "08 64 dc 23 2c 01",
                                "0a f0",    "0f 79 00",
                                "12 79 00", "13 03",
                                "0c 02",    "14 06",
                                "15 ff ff", "16 ff ff",
                                "17 00",    "07 64 05 0a 14 0a 64",
                                "06 02"};

class HidPowerDeviceServiceTest : public ServiceModuleTest {
  protected:
    // Starts the service over "USB" with the UPS plugged in, polling once an hour so that only
    // what the UPS sends by itself moves the state, and waits for the UPS to be held.
    void StartWithUps(const std::string& values = {}) {
        hid.SetDevices({test::PowerDeviceInfo(test::CyberPowerUps())});
        for (const char* report : kOnMains)
            hid.SetFeatureReport(Hex(report));
        Start(
            "\"Debug\"=dword:00000001\n\"Port\"=\"USB\"\n\"Interval\"=dword:00000e10\n"
            "\"TimeOut Server Shutdown\"=dword:00000001\n"
            "\"TimeOut Clients Shutdown\"=dword:00000001\n"
            "\"TimeOut UPS Shutdown\"=dword:00000003\n" +
            values);
        scheduler.Advance(1000ms);
        ASSERT_TRUE(Logged("HID Power Device UPS: CP1500PFCLCD")) << Log();
    }

    // Runs the loop's posts, its clock standing still, until `text` is in the log; false when it
    // never comes (a guard against a stuck device thread, not a measure of speed).
    bool AwaitLog(const std::string& text) {
        for (int i = 0; i < 10000 && !Logged(text); ++i) {
            scheduler.RunPosts();
            if (!Logged(text))
                std::this_thread::sleep_for(1ms);
        }
        return Logged(text);
    }

    // The UPS sends a status report by itself.
    void Send(const char* report) { hid.AddInput(FakeHidBackend::Report(Hex(report))); }

    // Lets the countdown's 250 ms ticks run for `duration`.
    void Tick(std::chrono::milliseconds duration) { scheduler.Advance(duration); }

    // The feature reports written to the UPS, as hexadecimal text, once `count` have been.
    std::vector<std::string> Written(size_t count) {
        EXPECT_TRUE(hid.WaitForFeaturesSent(count));
        scheduler.RunPosts();
        std::vector<std::string> written;
        for (const auto& report : hid.FeaturesSent())
            written.push_back(HexText(report));
        return written;
    }
};

TEST_F(HidPowerDeviceServiceTest, AMainsFailureRaisesEventTenAndTheEndWritesTheShutdownDelay) {
    StartWithUps();
    Send("0b 04");  // ACPresent falls, Discharging
    ASSERT_TRUE(AwaitLog("Occur Event #10 (Utility Fail(Immediate))")) << Log();
    EXPECT_TRUE(Logged("Start Countdown: 1"));
    EXPECT_TRUE(hid.FeaturesSent().empty());
    Tick(59s);
    EXPECT_TRUE(hid.FeaturesSent().empty()) << "the countdown runs a minute";
    Tick(1s);
    // "S02": the UPS goes off two minutes later (TimeOut UPS Shutdown 3 minus the server's 1).
    EXPECT_EQ(Written(1), std::vector<std::string>{"15 02 00"});
    ASSERT_TRUE(AwaitLog("Shutdowning Windows...")) << Log();
    EXPECT_FALSE(Logged("Error SendCommandToUSB")) << Log();
}

TEST_F(HidPowerDeviceServiceTest, MainsBackInTimeCancelsTheUpsShutdown) {
    StartWithUps();
    Send("0b 04");
    ASSERT_TRUE(AwaitLog("Occur Event #10"));
    Tick(10s);
    Send("0b 01");
    ASSERT_TRUE(AwaitLog("Occur Event #11 (Utility Restored)")) << Log();
    EXPECT_TRUE(AwaitLog("Occur Event #4 (Shutdown Canceled)"));
    EXPECT_EQ(Written(1), std::vector<std::string>{"15 ff ff"});
    Tick(60s);
    EXPECT_EQ(hid.FeaturesSent().size(), 1u);
    EXPECT_FALSE(Logged("Shutdowning Windows..."));
}

TEST_F(HidPowerDeviceServiceTest, BatteryLowRaisesEventSixteenAndShutsDownInOneMinute) {
    StartWithUps("\"TimeOut Server Shutdown\"=dword:00000005\n");
    Send("0b 04");
    ASSERT_TRUE(AwaitLog("Start Countdown: 5")) << Log();
    Send("0b 0c");  // and now below the capacity limit
    ASSERT_TRUE(AwaitLog("Occur Event #16 (Battery Low)")) << Log();
    EXPECT_TRUE(Logged("Occur Event #3 (Server Shutdown in 1 minute)"));
    Tick(59s);
    EXPECT_TRUE(hid.FeaturesSent().empty());
    Tick(1s);
    EXPECT_EQ(Written(1), std::vector<std::string>{"15 01 00"});  // "S01"
    EXPECT_TRUE(AwaitLog("Shutdowning Windows...")) << Log();
}

TEST_F(HidPowerDeviceServiceTest, AScheduledTaskWithPowerOnWritesBothDelays) {
    // Today's task at this minute: off, and on again an hour and a half later.
    TSchedulerCollection schedule;
    TaskValues task;
    task.firstDay = task.endDay = DayNumber(clock.now);
    task.offHour = clock.now.hour;
    task.offMinute = clock.now.minute;
    task.powerOn = PowerOnKind::After;
    task.onHour = 1;
    task.onMinute = 30;
    FillItem(schedule.Add(), task.firstDay, task);
    ASSERT_EQ(schedule.SaveToFile(paths.ProgramPath() + kScheduleFileName), "");
    StartWithUps("\"TimeOut UPS Shutdown\"=dword:00000002\n");
    Tick(250ms);
    ASSERT_TRUE(AwaitLog("Occur Event #3 (Server Shutdown in 1 minute)")) << Log();
    Tick(60s);
    // "S01R0090": on again 1 + 90 minutes from now, off in one minute; the startup delay first.
    EXPECT_EQ(Written(2), (std::vector<std::string>{"16 5b 00", "15 01 00"}));
    EXPECT_TRUE(AwaitLog("Shutdowning Windows...")) << Log();
}

TEST_F(HidPowerDeviceServiceTest, UnpluggingRaisesEventEightAndPluggingInEstablishesAgain) {
    StartWithUps();
    hid.Unplug("/dev/hidraw11");
    ASSERT_TRUE(AwaitLog("Occur Event #8 (UPS communication Lost)")) << Log();
    EXPECT_TRUE(Logged("Unplug USB HID: CP1500PFCLCD"));
    hid.Plug(test::PowerDeviceInfo(test::CyberPowerUps()));
    scheduler.RunPosts();
    // The next poll asks for the information again: the link is established.
    Tick(3600s);
    ASSERT_TRUE(AwaitLog("Occur Event #9 (UPS communication Established)")) << Log();
}

}  // namespace
}  // namespace qv
