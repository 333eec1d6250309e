/*
 * Wires the service's USB path from the poll step down to the HID link: UpsMonitor polls through
 * UpsLinkRouter, which with port "USB" sends to HidUpsLink while the serial link sits on a port
 * that never opens. The HID link's unplug handler reports the loss to the monitor only while the
 * router's port contains "USB". Tests script the information reply on the fake backend, poll until
 * the exchange ends, then unplug and replug the device and check the events, board posts and state
 * the monitor produces.
 */
#include "link/hid_ups_link.h"
#include "link/serial_link.h"
#include "link/ups_link_router.h"
#include "link/ups_monitor.h"
#include "support/fake_hid_backend.h"
#include "support/fake_scheduler.h"
#include "support/recording_sinks.h"

#include <gtest/gtest.h>

#include <thread>

namespace qv {
namespace {

using namespace std::chrono_literals;
using test::FakeHidBackend;

// "Port" is "USB": the serial port stays closed.
class ClosedSerialPort final : public SerialPort {
  public:
    void SetListener(Listener*) override {}
    std::string Open(const std::string&) override { return "not used"; }
    void Close() override {}
    bool IsOpen() const override { return false; }
    bool SendInProgress() const override { return false; }
    void Write(std::string_view) override {}
    void Watch(bool) override {}
    void Collect() override {}
};

// Counts holds of the poll timer; Poll requires the count back at zero, so every hold taken during
// a poll step must be released by its end.
class CountingTimerHold final : public PollTimerHold {
  public:
    void Hold() override { ++held; }
    void Release() override { --held; }
    int held = 0;
};

class NoStatus final : public StatusChangeSink {
  public:
    void StatusChanged(std::string_view) override {}
};

class NoHistory final : public DataHistory {
  public:
    void SaveDataHistory(std::string_view) override {}
};

// Its product name contains "Serial", so enumeration takes it as a UPS.
const HidDeviceInfo kUps{"/dev/hidraw3", 0x0665, 0x5161, "USB to Serial", 9, 9, 0};

// The USB link as the service wires it: the poll step through the router to the HID link,
// and the unplug handler that checks "Port" before reporting the loss.
class HidUnplugTest : public ::testing::Test {
  protected:
    HidUnplugTest() { router.SetPort("USB"); }

    // Eight characters per input report: the 32-character reply fills exactly four reports.
    void ScriptInformation() {
        std::string reply = "#MAKER CO      SMART 1000  V1.0\r";
        for (size_t at = 0; at < reply.size(); at += 8) {
            backend.AddInput(FakeHidBackend::TextReport(reply.substr(at, 8)));
        }
    }

    // One poll step, run until its exchange is over.
    void Poll() {
        bool finished = false;
        monitor.PollUps([&] { finished = true; });
        // Posts run on this thread while 1 ms sleeps let the device thread deliver; 10000 rounds
        // bound the wait.
        for (int i = 0; i < 10000 && !finished; ++i) {
            scheduler.RunPosts();
            if (!finished)
                std::this_thread::sleep_for(1ms);
        }
        ASSERT_TRUE(finished);
        EXPECT_EQ(timer.held, 0);
    }

    FakeHidBackend backend;
    test::FakeScheduler scheduler;
    LinkState state;
    test::RecordingLog log;
    test::RecordingPublisher board;
    test::RecordingEvents events;
    NoStatus status;
    NoHistory history;
    CountingTimerHold timer;
    ClosedSerialPort port;
    Beat beat{scheduler};
    SerialLink serial{port,
                      scheduler,
                      beat,
                      state,
                      log,
                      {[] { return 1000ms; }, [] { return false; }},
                      [](std::string) {}};
    UpsMonitor monitor{router, state, {board, history, events, status, log}};
    HidUpsLink hid{backend,
                   scheduler,
                   state,
                   log,
                   {[] { return false; },
                    [this] {
                        // A substring test, so any port setting containing "USB" counts; with
                        // another port the loss is silent, though the link still releases the
                        // device.
                        if (router.Port().find("USB") != std::string::npos)
                            monitor.UsbUnplugged();
                    }}};
    UpsLinkRouter router{serial, hid, timer, log};
};

TEST_F(HidUnplugTest, UnplugLosesTheLinkAndReplugEstablishesItAgain) {
    backend.SetDevices({kUps});
    hid.Enumerate();
    ScriptInformation();
    Poll();
    // The information reply reaches the state as InfoText, reshaped by the monitor.
    EXPECT_EQ(state.InfoText, " MAKER CO\rSMART 1000\rV1.0");
    EXPECT_EQ(events.raised, std::vector<int>{9});

    backend.Unplug(kUps.path);
    scheduler.RunPosts();
    // The unplug adds one event after the one raised on connection and posts ConnLost = True to
    // the board.
    EXPECT_EQ(events.raised, (std::vector<int>{9, 8}));
    EXPECT_EQ(board.posts.back(), (std::pair<std::string, std::string>{"ConnLost", "True"}));
    // The information is forgotten so that the next poll asks for it again, and CommLost is left
    // false.
    EXPECT_EQ(state.InfoText, "");
    EXPECT_EQ(state.InfoAttempts, 0);
    EXPECT_FALSE(state.CommLost);
    auto written = backend.Written().size();
    Poll();  // no device held: nothing is sent
    EXPECT_EQ(backend.Written().size(), written);

    // Plug is posted; RunPosts lets the link enumerate and take the device again before the next
    // poll.
    backend.Plug(kUps);
    scheduler.RunPosts();
    ScriptInformation();
    Poll();  // asks for the information again
    // Byte 0 of each written report is the identifier, so byte 1 is the command's first character.
    EXPECT_EQ(backend.Written().back()[1], 'I');
    EXPECT_EQ(events.raised, (std::vector<int>{9, 8, 9}));
}

TEST_F(HidUnplugTest, UnplugWithAnotherPortRaisesNothing) {
    backend.SetDevices({kUps});
    hid.Enumerate();
    router.SetPort("COM1");
    backend.Unplug(kUps.path);
    scheduler.RunPosts();
    EXPECT_TRUE(events.raised.empty());
    EXPECT_TRUE(board.posts.empty());
    EXPECT_FALSE(hid.DeviceHeld());
}

// Commands other than the status request are logged by the service's router only.
TEST_F(HidUnplugTest, OnlyTheServicesRouterLogsItsCommands) {
    // The fifth argument false makes this router silent about commands; both routers are set to
    // COM1, where the closed serial port swallows the writes.
    UpsLinkRouter quiet{serial, hid, timer, log, false};
    for (UpsLinkRouter* each : {&router, &quiet}) {
        each->SetPort("COM1");
        each->SendCommand("T\r");
        each->SendCommand("Q1\r");
    }
    std::vector<std::string> commandLines;
    for (const auto& line : log.infos) {
        if (line.starts_with("Command"))
            commandLines.push_back(line);
    }
    // Only the service's router logs, and it leaves out the Q1 status request.
    EXPECT_EQ(commandLines, std::vector<std::string>{"Command to UPS: T\r"});
}

}  // namespace
}  // namespace qv
