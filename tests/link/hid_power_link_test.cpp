// The USB HID link with HID Power Device UPSes on the fake backend: finding them, reading their
// status, taking what they send by themselves, and writing commands to their features.
#include "link/hid_port.h"
#include "link/hid_ups_link.h"
#include "support/fake_hid_backend.h"
#include "support/fake_scheduler.h"
#include "support/hid_captures.h"
#include "support/recording_sinks.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

namespace qv {
namespace {

using namespace std::chrono_literals;
using test::FakeHidBackend;
using test::Hex;
using Strings = std::vector<std::string>;

const HidDeviceInfo kWrappedUps{"/dev/hidraw3", 0x05B8, 0x0000, "USB to Serial", 9, 9, 0};
const HidDeviceInfo kKeyboard{"/dev/hidraw0", 0x046d, 0xc31c, "USB Keyboard", 9, 2, 0};

class HidPowerLinkTest : public ::testing::Test {
  protected:
    // Lists one power device built from the capture and queues the given feature reports, each
    // written as hex with its report identifier first, for the link to fetch when asked.
    void Plug(const test::PowerUps& ups, const std::vector<const char*>& features) {
        backend.SetDevices({test::PowerDeviceInfo(ups)});
        for (const char* report : features)
            backend.SetFeatureReport(Hex(report));
    }

    // Enumerates and asserts that a HID Power Device was recognised; on failure the logged errors
    // are printed, since a refused descriptor is reported only there.
    void Hold() {
        link.Enumerate();
        ASSERT_NE(link.PowerDevice(), nullptr) << Joined(log.errors);
    }

    // Runs the loop's posts until `ready`; false when it never comes (a guard against a stuck
    // device thread, not a measure of speed).
    template <typename Ready>
    bool Await(Ready ready) {
        // Each round runs the posted callbacks on the test thread, then sleeps 1 ms so the device
        // thread can post its result; 10000 rounds bound the wait at roughly ten seconds plus the
        // work done.
        for (int i = 0; i < 10000 && !ready(); ++i) {
            scheduler.RunPosts();
            if (!ready())
                std::this_thread::sleep_for(1ms);
        }
        return ready();
    }

    std::string Exchange(const std::string& command) {
        std::optional<std::string> reply;
        link.Exchange(command, [&](std::string text) { reply = std::move(text); });
        EXPECT_TRUE(Await([&] { return reply.has_value(); })) << "no reply to " << command;
        return reply.value_or("<none>");
    }

    static std::string Joined(const Strings& lines) {
        std::string text;
        for (const auto& line : lines)
            text += line + "\n";
        return text;
    }

    FakeHidBackend backend;
    test::FakeScheduler scheduler;
    LinkState state;
    test::RecordingLog log{false};
    // Counts calls of the owner's unplug handler, the second entry of the link's context.
    int unplugs = 0;
    // Replies the link pushes without a request, through the third context entry; the first entry
    // always answers false, so the link never sees itself as stopping.
    Strings pushed;
    HidUpsLink link{backend,
                    scheduler,
                    state,
                    log,
                    {[] { return false; }, [this] { ++unplugs; },
                     [this](std::string reply) { pushed.push_back(std::move(reply)); }}};
};

// ParseHidPort accepts "USB" in any letter case, /dev/hidraw only when followed by digits alone,
// and a hid: prefix in any case with exactly four hex digits on each side of one colon;
// IsUsbPortSetting must agree with it for every case.
TEST(HidPort, PortSettingsNameTheLinkAndTheDevice) {
    using Kind = HidPortChoice::Kind;
    struct Case {
        const char* port;
        std::optional<HidPortChoice> choice;
    } cases[] = {
        {"USB", HidPortChoice{}},
        {"usb", HidPortChoice{}},
        {"/dev/hidraw3", HidPortChoice{Kind::Path, "/dev/hidraw3", 0, 0}},
        {"hid:0764:0501", HidPortChoice{Kind::Ids, "", 0x0764, 0x0501}},
        {"HID:051d:0002", HidPortChoice{Kind::Ids, "", 0x051D, 0x0002}},
        {"COM1", std::nullopt},
        {"/dev/ttyUSB0", std::nullopt},
        {"/dev/hidraw", std::nullopt},
        {"/dev/hidraw3x", std::nullopt},
        {"hid:764:0501", std::nullopt},
        {"hid:0764-0501", std::nullopt},
        {"hid:07g4:0501", std::nullopt},
        {"hid:0764:05011", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseHidPort(c.port), c.choice) << c.port;
        EXPECT_EQ(IsUsbPortSetting(c.port), c.choice.has_value()) << c.port;
    }
}

TEST_F(HidPowerLinkTest, UsbHoldsTheWrappedTextUpsFirstElseThePowerDevice) {
    HidDeviceInfo apc = test::PowerDeviceInfo(test::ApcBackUps());
    // "Back-UPS" would pass for a wrapped-text UPS by its name: the descriptor decides.
    backend.SetDevices({kKeyboard, apc, kWrappedUps});
    // The wrapped-text UPS is held even though it is listed last, and no power device is kept
    // beside it.
    link.Enumerate();
    ASSERT_TRUE(link.HidDevice());
    EXPECT_EQ(link.HidDevice()->path, kWrappedUps.path);
    EXPECT_EQ(link.PowerDevice(), nullptr);

    backend.SetDevices({kKeyboard, apc, test::PowerDeviceInfo(test::EatonUps())});
    // Release drops the held device so the second Enumerate chooses afresh from a list without the
    // wrapped-text UPS; the APC unit, listed before the Eaton one, is then held.
    link.Release();
    link.Enumerate();
    ASSERT_TRUE(link.HidDevice());
    EXPECT_EQ(link.HidDevice()->path, apc.path);
    EXPECT_NE(link.PowerDevice(), nullptr);
}

TEST_F(HidPowerLinkTest, APortNamesItsDeviceByNodeOrIds) {
    HidDeviceInfo apc = test::PowerDeviceInfo(test::ApcBackUps());
    HidDeviceInfo eaton = test::PowerDeviceInfo(test::EatonUps());
    struct Case {
        const char* port;
        std::optional<std::string> held;
    } cases[] = {
        {"/dev/hidraw12", eaton.path},       {"hid:0463:ffff", eaton.path},
        {"hid:051D:0002", apc.path},         {"/dev/hidraw3", kWrappedUps.path},
        {"hid:05b8:0000", kWrappedUps.path}, {"/dev/hidraw9", std::nullopt},
        {"hid:0764:0501", std::nullopt},
    };
    backend.SetDevices({kWrappedUps, apc, eaton});
    link.Enumerate();
    // One enumeration serves every case: SetPort alone switches among the listed devices.
    for (const Case& c : cases) {
        link.SetPort(c.port);
        EXPECT_EQ(link.HidDevice() ? std::optional(link.HidDevice()->path) : std::nullopt, c.held)
            << c.port;
    }
}

TEST_F(HidPowerLinkTest, AChangedPortLetsGoAndLooksAgain) {
    backend.SetDevices(
        {test::PowerDeviceInfo(test::ApcBackUps()), test::PowerDeviceInfo(test::EatonUps())});
    link.Enumerate();
    // /dev/hidraw10 is the APC unit, the first of the two power devices listed.
    ASSERT_EQ(link.HidDevice()->path, "/dev/hidraw10");
    // A serial port searches as "USB" does: the device stays.
    link.SetPort("COM1");
    EXPECT_EQ(backend.Closes(), 0);
    // Naming the Eaton node closes the APC handle; the test waits for that close instead of
    // reading the count right away.
    link.SetPort("/dev/hidraw12");
    ASSERT_TRUE(link.HidDevice());
    EXPECT_EQ(link.HidDevice()->path, "/dev/hidraw12");
    EXPECT_TRUE(backend.WaitForCloses(1));
}

TEST_F(HidPowerLinkTest, ARefusedDescriptorIsLoggedWithItsReasonAndNotHeld) {
    HidDeviceInfo cut = test::PowerDeviceInfo(test::CyberPowerUps());
    // Cutting the capture's descriptor to 100 bytes leaves two collections open, which the parser
    // refuses; the error names the product and gives that reason.
    cut.reportDescriptor.resize(100);
    backend.SetDevices({cut});
    link.Enumerate();
    EXPECT_FALSE(link.DeviceHeld());
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_EQ(log.errors[0],
              "Error HidCtlEnumerate: CP1500PFCLCD: report descriptor refused: the descriptor "
              "ends inside 2 open collection(s): it is truncated");
}

TEST_F(HidPowerLinkTest, AStatusRequestReadsTheFeaturesAndAnswersTheStatusReply) {
    Plug(test::CyberPowerUps(),
         {"0b 11", "08 64 dc 23 2c 01", "0a f0", "0f 79 00", "12 79 00", "13 03", "0c 02", "14 06",
          "15 ff ff", "16 ff ff", "17 00", "07 64 05 0a 14 0a 64", "06 02"});
    Hold();
    // The thirteen queued reports feed this one status reply, and the same reads fill
    // BatteryCharge and RuntimeSeconds in the shared state.
    EXPECT_EQ(Exchange("Q1\r"), "(121.0 121.0 121.0 003 --.- 24.0 --.- 00000001");
    EXPECT_EQ(state.BatteryCharge, 100);
    EXPECT_EQ(state.RuntimeSeconds, 9180);
    // Each report holding a value read once: 06 07 08 0a 0b 0c 0f 12 13 14 15 16 17.
    EXPECT_EQ(backend.FeatureFetchLengths().size(), 13u);
    EXPECT_TRUE(log.errors.empty()) << Joined(log.errors);
}

TEST_F(HidPowerLinkTest, AnInformationRequestAnswersTheDevicesNames) {
    Plug(test::ApcBackUps(), {});
    Hold();
    EXPECT_EQ(Exchange("I\r"),
              "#American Power Conversion  Back-UPS ES 850G2 FW:938.a2 .I USB FW:a2  4B1234P56789");
    // The three fields are cleaned: a control character is dropped, runs of spaces and tabs fold
    // into one space and the ends are trimmed; empty fields print as "-", and fields follow the
    // "#" joined by two spaces.
    EXPECT_EQ(PowerDeviceInfoReply({"p", 1, 2, "", 0, 0, 0, "", "\x01 A\t\tB  ", {}}),
              "#-  -  A B");
}

TEST_F(HidPowerLinkTest, AUpsThatAnswersNoFeatureGivesNoStatus) {
    Plug(test::ApcBackUps(), {});
    Hold();
    EXPECT_EQ(Exchange("Q1\r"), "");
    log.debug = true;
    // With no feature report queued every fetch fails and the status reply is empty; once debug is
    // on, the failed read is logged as a broken pipe.
    EXPECT_EQ(Exchange("Q1\r"), "");
    EXPECT_FALSE(log.errors.empty());
    EXPECT_EQ(log.errors[0], "Read Error from HID: (Broken pipe)");
}

TEST_F(HidPowerLinkTest, ReportsTheUpsSendsByItselfArePushedAtOnce) {
    Plug(test::ApcBackUps(), {"16 0c 00 00 00", "0c 64 64 03"});
    Hold();
    // The Q1 exchange fetches the queued reports first, so the link holds a status that later
    // unsolicited reports are weighed against.
    ASSERT_EQ(Exchange("Q1\r").substr(0, 6), "(--.- ");
    // Mains fails: the status report arrives without being asked for.
    backend.AddInput(FakeHidBackend::Report(Hex("16 0a 00 00 00")));
    ASSERT_TRUE(Await([&] { return !pushed.empty(); }));
    EXPECT_EQ(pushed, Strings{"(--.- --.- --.- 000 --.- --.- --.- 10000000"});
    // The same report again changes nothing: nothing more is pushed. A runtime report updates
    // the runtime without a new reply.
    backend.AddInput(FakeHidBackend::Report(Hex("16 0a 00 00 00")));
    backend.AddInput(FakeHidBackend::Report(Hex("0c 5a 10 02")));
    // Both reports are consumed and the runtime updated before the check, so a wrongly pushed
    // reply would already be in pushed and break the size check further down.
    ASSERT_TRUE(Await([&] { return backend.InputsLeft() == 0 && state.RuntimeSeconds == 528; }));
    EXPECT_EQ(state.BatteryCharge, 90);
    // A status report with a different value is pushed again, now as the second reply.
    backend.AddInput(FakeHidBackend::Report(Hex("16 1a 00 00 00")));
    ASSERT_TRUE(Await([&] { return pushed.size() == 2; }));
    EXPECT_EQ(pushed[1], "(--.- --.- --.- 000 --.- --.- --.- 11000000");
}

TEST_F(HidPowerLinkTest, CommandsAreWrittenToTheFeaturesAndReadBack) {
    Plug(test::CyberPowerUps(), {"0c 02", "14 06", "15 ff ff", "16 ff ff"});
    Hold();
    Exchange("Q1\r");  // the beeper is on
    struct Case {
        const char* command;
        std::vector<const char*> sent;
    } cases[] = {
        // Minutes on this UPS: the startup delay 13, then the shutdown delay 3.
        {"S03R0010\r", {"16 0d 00", "15 03 00"}},
        {"C\r", {"15 ff ff"}},
        {"T\r", {"14 01"}},
        {"Q\r", {"0c 01"}},
    };
    // FeaturesSent accumulates over the whole test, so sent marks where each case's own writes
    // begin.
    size_t sent = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(Exchange(c.command), "") << c.command;
        auto features = backend.FeaturesSent();
        ASSERT_EQ(features.size(), sent + c.sent.size()) << c.command;
        for (size_t i = 0; i < c.sent.size(); ++i)
            EXPECT_EQ(features[sent + i], Hex(c.sent[i])) << c.command;
        sent = features.size();
    }
    EXPECT_TRUE(log.errors.empty()) << Joined(log.errors);
}

TEST_F(HidPowerLinkTest, ARefusedOrFailedWriteIsLogged) {
    Plug(test::CyberPowerUps(), {"0c 02", "15 ff ff"});
    Hold();
    Exchange("Q1\r");
    // Writes to report 0x15 are now accepted but not stored, so the read-back still shows the
    // value from Plug and the mismatch is logged; S03 asks for 3 minutes, hence 180 s.
    backend.IgnoreFeatureWrites(0x15);
    Exchange("S03\r");
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_EQ(log.errors[0],
              "Error SendCommandToUSB: the UPS did not take DelayBeforeShutdown of 180 s (it "
              "reads -1, 3 written)");
    // The UPS has no startup delay report here; writing it fails at its first read.
    Exchange("S01R0001\r");
    // The startup delay is the shutdown minutes plus the R minutes, 1 + 1 = 2 minutes, the 120 s
    // in the message; this one command adds two errors and only the first of them is checked.
    ASSERT_EQ(log.errors.size(), 3u);
    EXPECT_EQ(log.errors[1],
              "Error SendCommandToUSB: DelayBeforeStartup of 120 s cannot be read: Broken pipe");
    // From here every feature transfer fails with this text, which the logged write error carries.
    backend.FailFeature("Connection timed out");
    Exchange("Q\r");
    ASSERT_EQ(log.errors.size(), 4u);
    EXPECT_EQ(log.errors[3],
              "Error SendCommandToUSB: AudibleAlarmControl = 1 not written: Connection timed out");
    // A command that maps to no feature is refused by name instead of being sent.
    Exchange("X\r");
    ASSERT_EQ(log.errors.size(), 5u);
    EXPECT_EQ(log.errors[4],
              "Error SendCommandToUSB: \"X\" has no meaning for a HID Power Device UPS");
}

TEST_F(HidPowerLinkTest, UnpluggingTellsTheOwnerAndForgetsTheBattery) {
    Plug(test::EatonUps(), {"06 5c b1 0a 00 00", "01 25 00 00"});
    Hold();
    Exchange("Q1\r");
    // 92 comes from the queued reports through the Q1 exchange, so the next checks can see it
    // cleared.
    ASSERT_EQ(state.BatteryCharge, 92);
    // The unplug event is posted to the loop, so the owner's handler has run only after RunPosts.
    backend.Unplug("/dev/hidraw12");
    scheduler.RunPosts();
    EXPECT_EQ(unplugs, 1);
    EXPECT_FALSE(link.DeviceHeld());
    EXPECT_TRUE(backend.WaitForCloses(1));
    // Losing the device empties the battery values instead of leaving the last readings in place.
    EXPECT_FALSE(state.BatteryCharge);
    EXPECT_FALSE(state.RuntimeSeconds);
}

}  // namespace
}  // namespace qv
