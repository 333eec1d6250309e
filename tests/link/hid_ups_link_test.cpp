/*
 * Exercises HidUpsLink against the fake HID backend and a fake scheduler whose clock moves only
 * when a test advances it. Enumerate picks a device by name; Exchange writes the command as an
 * output report, or as feature report 5 for a device with only a feature length, and a reader on
 * its own thread collects input reports. The reply comes back through a callback posted to the
 * loop, so tests must run posts to see it. An exchange ends at a carriage return, after its count
 * of attempts or at the reply limit, and exchanges run one at a time. Device arrival and removal
 * events make the link enumerate again and tell the owner when the held device goes.
 */
#include "link/hid_ups_link.h"

#include "link/hid_reports.h"
#include "support/fake_hid_backend.h"
#include "support/fake_scheduler.h"
#include "support/recording_sinks.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

namespace qv {
namespace {

using namespace std::chrono_literals;
using test::FakeHidBackend;
using Fake = FakeHidBackend;
using Bytes = std::vector<uint8_t>;
using Strings = std::vector<std::string>;

// Devices as hidraw lists them: reports of 8 data bytes behind the identifier byte.
const HidDeviceInfo kUps{"/dev/hidraw3", 0x0665, 0x5161, "USB to Serial", 9, 9, 0};
// The last three numbers are report lengths, the output length being the second of them, as the
// test of a device without output report shows.
const HidDeviceInfo kKeyboard{"/dev/hidraw0", 0x046d, 0xc31c, "USB Keyboard", 9, 2, 0};
// Only a feature length of 64, so this device is spoken to through feature report 5.
const HidDeviceInfo kFeatureUps{"/dev/hidraw5", 0x0d9f, 0x0004, "Ablerex 650", 0, 0, 64};

// Its 47 characters with the carriage return span six input reports of eight (47 / 8 rounded up).
constexpr const char* kStatusReply = "(230.0 140.0 230.0 020 50.0 13.7 35.0 00001001\r";
constexpr const char* kStatusText = "(230.0 140.0 230.0 020 50.0 13.7 35.0 00001001";

// Scripts a reply as the UPS sends it: eight characters per input report, zero-padded.
void ScriptReply(FakeHidBackend& backend, std::string_view reply) {
    // A final chunk shorter than eight is zero-padded by TextReport.
    for (size_t at = 0; at < reply.size(); at += 8) {
        backend.AddInput(Fake::TextReport(reply.substr(at, 8)));
    }
}

class HidUpsLinkTest : public ::testing::Test {
  protected:
    void Hold(const HidDeviceInfo& device) {
        backend.SetDevices({device});
        link.Enumerate();
        ASSERT_TRUE(link.DeviceHeld());
    }

    void Start(const std::string& command) {
        // Cleared first so an earlier exchange's reply cannot satisfy AwaitReply.
        reply.reset();
        link.Exchange(command, [this](std::string text) { reply = std::move(text); });
    }

    // Runs the loop's posts, without moving its clock, until the reply is in. False when it
    // never comes (guard against a stuck reader, not a measure of speed).
    bool AwaitReply() {
        for (int i = 0; i < 10000 && !reply; ++i) {
            scheduler.RunPosts();
            if (!reply)
                std::this_thread::sleep_for(1ms);
        }
        return reply.has_value();
    }

    std::string ExchangeToEnd(const std::string& command) {
        Start(command);
        EXPECT_TRUE(AwaitReply()) << "no reply to " << command;
        return reply.value_or("<none>");
    }

    FakeHidBackend backend;
    test::FakeScheduler scheduler;
    LinkState state;
    test::RecordingLog log;
    // Read by the link's first context entry; when set, Enumerate and device events do nothing.
    bool stopping = false;
    int unplugs = 0;
    std::optional<std::string> reply;
    HidUpsLink link{
        backend, scheduler, state, log, {[this] { return stopping; }, [this] { ++unplugs; }}};
};

// Enumeration

TEST(HidDeviceNaming, AUpsIsNamedBySerialUpsOrAblerexCaseSensitive) {
    struct Case {
        const char* name;
        bool ups;
    } cases[] = {{"USB to Serial", true}, {"UPS", true},           {"Ablerex 650", true},
                 {"MegaUPSx", true},      {"serial port", false},  {"ups", false},
                 {"ABLEREX", false},      {"USB Keyboard", false}, {"", false}};
    // A name counts when it contains Serial, UPS or Ablerex with exact case anywhere in it, as
    // MegaUPSx shows; ups and ABLEREX do not.
    for (const auto& c : cases)
        EXPECT_EQ(IsUpsProductName(c.name), c.ups) << c.name;
}

TEST(HidDeviceNaming, ADeviceWithoutProductNameIsLabelledByItsIdentifiers) {
    // The product name is used when there is one; otherwise both identifiers print as four
    // lowercase hex digits, 0x5 becoming 0005 and 0xABCD abcd.
    EXPECT_EQ(DeviceLabel(kUps), "USB to Serial");
    EXPECT_EQ(DeviceLabel({"p", 0x0665, 0x5161, "", 0, 0, 0}), "Device VID=0665 PID=5161");
    EXPECT_EQ(DeviceLabel({"p", 0x5, 0xABCD, "", 0, 0, 0}), "Device VID=0005 PID=abcd");
}

TEST_F(HidUpsLinkTest, AKeyboardListedBeforeTheUpsIsSkipped) {
    backend.SetDevices({kKeyboard, kUps});
    link.Enumerate();
    ASSERT_TRUE(link.DeviceHeld());
    EXPECT_EQ(*link.HidDevice(), kUps);
    // Every listed device is logged, the keyboard too, though only the UPS is taken.
    EXPECT_EQ(log.infos,
              (Strings{"Enumerate USB HID: USB Keyboard", "Enumerate USB HID: USB to Serial"}));
}

TEST_F(HidUpsLinkTest, ADeviceWithoutProductNameIsLoggedByItsIdentifiersAndNeverTaken) {
    backend.SetDevices({{"/dev/hidraw1", 0x0665, 0x5161, "", 9, 9, 0}});
    link.Enumerate();
    EXPECT_FALSE(link.DeviceHeld());
    EXPECT_EQ(log.infos, Strings{"Enumerate USB HID: Device VID=0665 PID=5161"});
    // Without a product name no UPS name can match, so the device is not even opened.
    EXPECT_EQ(backend.Opens(), 0);
}

TEST_F(HidUpsLinkTest, EveryMatchIsTakenAndTheLastOneHeld) {
    HidDeviceInfo second{"/dev/hidraw9", 0x0001, 0x0002, "Smart UPS", 9, 9, 0};
    backend.SetDevices({kUps, kKeyboard, second});
    link.Enumerate();
    // Both UPS names are opened, the keyboard is not, and the later UPS stays held.
    EXPECT_EQ(backend.Opens(), 2);
    EXPECT_EQ(*link.HidDevice(), second);
}

TEST_F(HidUpsLinkTest, AUpsThatCannotBeOpenedIsLoggedAndTheSearchGoesOn) {
    HidDeviceInfo second{"/dev/hidraw9", 0x0001, 0x0002, "Smart UPS", 9, 9, 0};
    backend.SetDevices({kUps, kKeyboard, second});
    backend.RefuseOpen(kUps.path, "Permission denied");
    link.Enumerate();
    ASSERT_TRUE(link.DeviceHeld());
    EXPECT_EQ(*link.HidDevice(), second);
    EXPECT_EQ(log.infos,
              (Strings{"Enumerate USB HID: USB to Serial", "Enumerate USB HID: USB Keyboard",
                       "Enumerate USB HID: Smart UPS"}));
    // The failed open is an error, and the search goes on past it to the second UPS.
    EXPECT_EQ(log.errors, Strings{"Error HidCtlEnumerate: USB to Serial: Permission denied"});
}

TEST_F(HidUpsLinkTest, StoppingEnumeratesNothing) {
    backend.SetDevices({kUps});
    stopping = true;
    link.Enumerate();
    EXPECT_FALSE(link.DeviceHeld());
    // A stopping link does not even log the device list.
    EXPECT_TRUE(log.infos.empty());
}

// Exchanges over the output report

TEST_F(HidUpsLinkTest, ACommandWithoutReplyIsWrittenAndEndsWithoutARead) {
    Hold(kUps);
    // Ending this exchange resets UnansweredSends from 3 to 0 although no reply was read.
    state.UnansweredSends = 3;
    EXPECT_EQ(ExchangeToEnd("C\r"), "");  // the clock never moved: no time limit was needed
    // The output report is 9 bytes: identifier 0, then C and the carriage return, zero-padded.
    EXPECT_EQ(backend.Written(), (std::vector<Bytes>{{0, 'C', '\r', 0, 0, 0, 0, 0, 0}}));
    EXPECT_EQ(backend.ReportsRead(), 0);
    EXPECT_EQ(state.UnansweredSends, 0);
}

TEST_F(HidUpsLinkTest, ACommandLongerThanTheReportIsCut) {
    Hold(kUps);
    ExchangeToEnd("S05R0010\r");
    // Eight data bytes take S05R0010 and leave the carriage return out.
    EXPECT_EQ(backend.Written(), (std::vector<Bytes>{{0, 'S', '0', '5', 'R', '0', '0', '1', '0'}}));
}

TEST_F(HidUpsLinkTest, AReplyIsAssembledFromSeveralInputReports) {
    Hold(kUps);
    ScriptReply(backend, kStatusReply);
    state.UnansweredSends = 2;
    EXPECT_EQ(ExchangeToEnd("Q1\r"), kStatusText);
    EXPECT_EQ(backend.Written(), (std::vector<Bytes>{{0, 'Q', '1', '\r', 0, 0, 0, 0, 0}}));
    // Six reports, as the 47 characters need.
    EXPECT_EQ(backend.ReportsRead(), 6);
    EXPECT_EQ(state.UnansweredSends, 0);
}

TEST_F(HidUpsLinkTest, ReadingStopsAtTheCarriageReturn) {
    Hold(kUps);
    ScriptReply(backend, "#MAKER CO      SMART 1000  V1.0\r");  // four reports
    backend.AddInput(Fake::TextReport("LEFTOVER"));
    EXPECT_EQ(ExchangeToEnd("I\r"), "#MAKER CO      SMART 1000  V1.0");
    // 32 characters make exactly four reports; the reader stops there and leaves LEFTOVER queued.
    EXPECT_EQ(backend.ReportsRead(), 4);
    EXPECT_EQ(backend.InputsLeft(), 1u);
}

TEST_F(HidUpsLinkTest, ZeroBytesInsideAReportAreCharacters) {
    Hold(kUps);
    backend.AddInput(Fake::Report({0, 'A', 0, 'B', '\r', 0, 0, 0, 0}));
    // Only the identifier byte is dropped; the zero after it stays in the text, and reading stops
    // at the carriage return before the padding.
    EXPECT_EQ(ExchangeToEnd("Q1\r"), std::string("A\0B", 3));
}

struct AttemptsCase {
    const char* command;
    int reports;
};

// Prints a parameter by its first two characters, so test output shows no carriage return.
void PrintTo(const AttemptsCase& c, std::ostream* out) {
    *out << std::string_view(c.command).substr(0, 2);
}

class HidUpsLinkAttemptsTest : public HidUpsLinkTest,
                               public ::testing::WithParamInterface<AttemptsCase> {};

TEST_P(HidUpsLinkAttemptsTest, AReplyWithoutCarriageReturnEndsAfterItsAttempts) {
    Hold(kUps);
    // Eight reports, more than any command's attempts, so the count of reports read shows where
    // the reader stopped.
    for (int i = 0; i < 8; ++i)
        backend.AddInput(Fake::TextReport("ab"));
    std::string expected;
    for (int i = 0; i < GetParam().reports; ++i)
        expected += "ab";
    EXPECT_EQ(ExchangeToEnd(GetParam().command), expected);
    EXPECT_EQ(backend.ReportsRead(), GetParam().reports);
}

INSTANTIATE_TEST_SUITE_P(Commands, HidUpsLinkAttemptsTest,
                         ::testing::Values(AttemptsCase{"Q1\r", 6}, AttemptsCase{"F\r", 6},
                                           AttemptsCase{"I\r", 5}));

TEST_F(HidUpsLinkTest, AReaderWithoutReplyIsTerminatedAtTheOneSecondLimit) {
    Hold(kUps);
    state.UnansweredSends = 1;
    int closes = backend.Closes();
    Start("Q1\r");
    // The limit is one second of the fake clock: at 999 ms the exchange is still open and the
    // reader's handle unclosed.
    scheduler.Advance(999ms);
    EXPECT_FALSE(reply.has_value());
    EXPECT_EQ(backend.Closes(), closes);  // the reader is still waiting for a report
    scheduler.Advance(1ms);
    // The last millisecond ends it with an empty reply and clears UnansweredSends.
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(*reply, "");
    EXPECT_EQ(state.UnansweredSends, 0);
    // Only the terminate request can end this reader: no report ever comes.
    EXPECT_TRUE(backend.WaitForCloses(closes + 1));
}

// Bad input: the exchange ends within its limit and the link goes on working.

struct BadInputCase {
    const char* name;
    std::vector<FakeHidBackend::Input> inputs;
    // The exchange ends without the limit; otherwise the limit ends it with no reply.
    bool endsByItself;
    std::string reply;
    // True when the bad input must also log one read error and lose the device, so the test plugs
    // it back afterwards.
    bool readError;
};

void PrintTo(const BadInputCase& c, std::ostream* out) {
    *out << c.name;
}

class HidUpsLinkBadInputTest : public HidUpsLinkTest,
                               public ::testing::WithParamInterface<BadInputCase> {};

TEST_P(HidUpsLinkBadInputTest, EndsWithinTheLimitAndTheLinkKeepsWorking) {
    const auto& c = GetParam();
    Hold(kUps);
    for (const auto& input : c.inputs)
        backend.AddInput(input);
    int closes = backend.Closes();
    Start("Q1\r");
    // Cases that end by themselves do so without moving the clock; the others need the full
    // kReplyLimit.
    if (c.endsByItself) {
        ASSERT_TRUE(AwaitReply());
    } else {
        scheduler.Advance(HidUpsLink::kReplyLimit);
        ASSERT_TRUE(reply.has_value());
    }
    EXPECT_EQ(*reply, c.reply);
    // Each exchange's reader closes one handle when it ends, however the exchange ended.
    ASSERT_TRUE(backend.WaitForCloses(closes + 1));
    // Errors are logged from posted callbacks, so posts run before they are counted.
    scheduler.RunPosts();
    EXPECT_EQ(log.errors.size(), c.readError ? 1u : 0u);

    if (c.readError) {
        backend.Unplug(kUps.path);  // a vanished device comes back
        backend.Plug(kUps);
        scheduler.RunPosts();
        ASSERT_TRUE(link.DeviceHeld());
    }
    // After any of the bad inputs the link must still write a new command.
    auto written = backend.Written().size();
    EXPECT_EQ(ExchangeToEnd("T\r"), "");
    EXPECT_EQ(backend.Written().size(), written + 1);
}

// Identifier byte 0, then eight arbitrary bytes with no carriage return; each report adds those
// eight to the reply as they are.
const Bytes kGarbage = {0, 0xFF, 0x80, 'x', 0x7F, 0xC3, 0x28, 0x01, 'y'};

// Empty reports and an empty queue end only at the limit with no text; reports holding an
// identifier but no carriage return end after the six Q1 attempts; a vanishing device or failing
// read ends at once and logs one error, a vanish keeping what was read before it.
INSTANTIATE_TEST_SUITE_P(
    Inputs, HidUpsLinkBadInputTest,
    ::testing::Values(
        BadInputCase{"garbage", std::vector(6, Fake::Report(kGarbage)), true,
                     [] {
                         // Six reports, the Q1 attempts, each giving the eight bytes after the
                         // identifier: 48 bytes.
                         std::string once(kGarbage.begin() + 1, kGarbage.end());
                         std::string all;
                         for (int i = 0; i < 6; ++i)
                             all += once;
                         return all;
                     }(),
                     false},
        BadInputCase{"zeroLength", std::vector(20, Fake::Report({})), false, "", false},
        BadInputCase{"identifierOnly", std::vector(6, Fake::Report({0})), true, "", false},
        BadInputCase{"allZeros", std::vector(6, Fake::Report(Bytes(9, 0))), true, "", false},
        BadInputCase{"none", {}, false, "", false},
        BadInputCase{"noCarriageReturn", std::vector(6, Fake::TextReport("(230.0 1")), true,
                     "(230.0 1(230.0 1(230.0 1(230.0 1(230.0 1(230.0 1", false},
        BadInputCase{
            "vanishes", {Fake::TextReport("(230.0 1"), Fake::Vanish()}, true, "(230.0 1", true},
        BadInputCase{"readError", {Fake::ReadFails("Input/output error")}, true, "", true}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(HidUpsLinkTest, ReadAndWriteErrorsAreLoggedOnlyWithDebug) {
    struct Case {
        bool debug;
        bool failWrite;
        Strings errors;
    } cases[] = {
        {true, false, {"Read Error from HID: (No such device)"}},
        {false, false, {}},
        {true, true, {"Write Error to HID: (Broken pipe)"}},
        {false, true, {}},
    };
    Hold(kUps);
    for (const auto& c : cases) {
        log.debug = c.debug;
        log.errors.clear();
        if (c.failWrite) {
            backend.FailWrites("Broken pipe");
        } else {
            // With writes working, a Vanish input makes the read fail as the device disappears,
            // which is logged as No such device.
            backend.AddInput(Fake::Vanish());
        }
        EXPECT_EQ(ExchangeToEnd("Q1\r"), "");
        EXPECT_EQ(log.errors, c.errors) << c.debug << c.failWrite;
        // Clears the write failure and replugs the device so the next case starts from a held,
        // working link.
        backend.FailWrites("");
        backend.Unplug(kUps.path);
        backend.Plug(kUps);
        scheduler.RunPosts();
        ASSERT_TRUE(link.DeviceHeld());
    }
}

TEST_F(HidUpsLinkTest, ADeviceWithoutOutputReportGetsNoReplyBeforeTheLimit) {
    // Output length 0: nothing is written, and only the limit ends the exchange.
    Hold({"/dev/hidraw7", 1, 2, "UPS", 9, 0, 0});
    Start("Q1\r");
    scheduler.Advance(999ms);
    EXPECT_FALSE(reply.has_value());
    scheduler.Advance(1ms);
    EXPECT_EQ(reply, "");
    EXPECT_TRUE(backend.Written().empty());
}

// The feature report path

TEST_F(HidUpsLinkTest, FeatureDevicesExchangeThroughReportFive) {
    struct Case {
        const char* command;
        uint8_t kind;
    } cases[] = {{"Q1\r", 0}, {"I\r", 0}, {"C\r", 2}, {"S05R0010\r", 2}};
    Hold(kFeatureUps);
    // The fetched buffer is identifier 5, the status reply and a zero, so every command gets the
    // same text back whatever it was.
    Bytes fetched = {5};
    fetched.insert(fetched.end(), kStatusReply, kStatusReply + std::string(kStatusReply).size());
    fetched.push_back(0);
    backend.SetFeatureReply(fetched);
    for (const auto& c : cases) {
        EXPECT_EQ(ExchangeToEnd(c.command), kStatusText) << c.command;
        std::string command = c.command;
        // The sent buffer is kFeatureSendLength bytes: 5, the kind, the command's length, the
        // command, then zeros.
        Bytes expected(kFeatureSendLength, 0);
        expected[0] = 5;
        expected[1] = c.kind;
        expected[2] = static_cast<uint8_t>(command.size());
        std::copy(command.begin(), command.end(), expected.begin() + 3);
        EXPECT_EQ(backend.FeaturesSent().back(), expected) << command;
        EXPECT_EQ(backend.FeatureFetchLengths().back(), kFeatureFetchLength);
    }
    // A feature device uses neither output reports nor input reports.
    EXPECT_TRUE(backend.Written().empty());
    EXPECT_EQ(backend.ReportsRead(), 0);
}

TEST_F(HidUpsLinkTest, AShortFeatureReplyEndsWhereTheDeviceStopped) {
    Hold(kFeatureUps);
    // The device hands back three bytes only, fewer than the link asked for.
    backend.SetFeatureReply({5, 'O', 'K'});
    // The buffer still holds the command behind the three bytes fetched.
    EXPECT_EQ(ExchangeToEnd("Q1\r"), "OK");
}

TEST_F(HidUpsLinkTest, AFailedFeatureReportGivesNoReply) {
    Hold(kFeatureUps);
    backend.SetFeatureReply({5, 'O', 'K', 0});
    backend.FailFeature("Broken pipe");
    // The send fails, so no fetch follows and the reply is empty, with no error logged.
    EXPECT_EQ(ExchangeToEnd("Q1\r"), "");
    EXPECT_TRUE(backend.FeatureFetchLengths().empty());
    EXPECT_TRUE(log.errors.empty());
}

// Exchanges and the device's life

TEST_F(HidUpsLinkTest, WithoutDeviceOrCommandTheReplyIsEmptyAtOnce) {
    state.UnansweredSends = 2;
    // With no device held the reply is empty at once, without waiting for the limit.
    EXPECT_EQ(ExchangeToEnd("Q1\r"), "");
    Hold(kUps);
    int opens = backend.Opens();
    // An empty command ends at once without opening a handle.
    EXPECT_EQ(ExchangeToEnd(""), "");
    EXPECT_EQ(backend.Opens(), opens);
    EXPECT_EQ(state.UnansweredSends, 2);  // no exchange took place
}

TEST_F(HidUpsLinkTest, AnExchangeAskedForWhileOneRunsWaitsForIt) {
    Hold(kUps);
    Strings replies;
    link.Exchange("Q1\r", [&](std::string text) { replies.push_back("Q:" + text); });
    link.Exchange("C\r", [&](std::string text) { replies.push_back("C:" + text); });
    // WaitForWritten lets the device thread write Q1 before the queue is checked.
    ASSERT_TRUE(backend.WaitForWritten(1));
    scheduler.RunPosts();
    EXPECT_TRUE(replies.empty());
    EXPECT_EQ(backend.Written().size(), 1u);  // the Q1 report; C waits
    // No input is queued, so only the limit ends Q1; then C runs and ends without a read.
    scheduler.Advance(HidUpsLink::kReplyLimit);
    for (int i = 0; i < 10000 && replies.size() < 2; ++i) {
        scheduler.RunPosts();
        std::this_thread::sleep_for(1ms);
    }
    // Replies arrive in request order, Q1's empty since nothing answered it.
    EXPECT_EQ(replies, (Strings{"Q:", "C:"}));
    ASSERT_EQ(backend.Written().size(), 2u);
    EXPECT_EQ(backend.Written()[1][1], 'C');
}

TEST_F(HidUpsLinkTest, ReleaseEndsTheExchangeUnderWayAndTheReader) {
    Hold(kUps);
    int closes = backend.Closes();
    Start("Q1\r");
    // Release drops the device at once; the empty reply arrives through a post.
    link.Release();
    EXPECT_FALSE(link.DeviceHeld());
    scheduler.RunPosts();
    EXPECT_EQ(reply, "");
    EXPECT_TRUE(backend.WaitForCloses(closes + 1));
}

TEST(HidUpsLinkLife, ALinkDestroyedMidExchangeAnswersNothingAndLeavesNoThread) {
    FakeHidBackend backend;
    test::FakeScheduler scheduler;
    LinkState state;
    test::RecordingLog log;
    backend.SetDevices({kUps});
    auto link = std::make_unique<HidUpsLink>(backend, scheduler, state, log,
                                             HidUpsLink::Context{[] { return false; }, [] {}});
    link->Enumerate();
    bool answered = false;
    link->Exchange("Q1\r", [&](std::string) { answered = true; });
    ASSERT_TRUE(backend.WaitForWritten(1));
    link.reset();
    // Destruction waits for the reader: afterwards every opened handle is closed and the watch
    // stopped.
    EXPECT_EQ(backend.Closes(), backend.Opens());  // the reader has ended
    EXPECT_FALSE(backend.Watching());
    scheduler.Advance(2 * HidUpsLink::kReplyLimit);  // the limit timer and the reader's post
    EXPECT_FALSE(answered);
}

// Device events

TEST_F(HidUpsLinkTest, ArrivalAndRemovalAreLoggedAndTheDevicesEnumeratedAgain) {
    Hold(kUps);
    log.infos.clear();
    backend.Plug(kKeyboard);
    scheduler.RunPosts();
    // An arrival logs the new device, a change, then a full enumeration listing every device.
    EXPECT_EQ(log.infos,
              (Strings{"Arrival USB HID: USB Keyboard", "Change USB HID",
                       "Enumerate USB HID: USB to Serial", "Enumerate USB HID: USB Keyboard"}));
    log.infos.clear();
    backend.Unplug(kKeyboard.path);
    scheduler.RunPosts();
    // Removing a device that is not held re-enumerates too but never calls the unplug handler.
    EXPECT_EQ(log.infos, (Strings{"Removal USB HID: USB Keyboard", "Change USB HID",
                                  "Enumerate USB HID: USB to Serial"}));
    EXPECT_TRUE(link.DeviceHeld());
    EXPECT_EQ(unplugs, 0);
}

TEST_F(HidUpsLinkTest, UnplugOfTheHeldDeviceCallsTheOwnerAndReplugTakesItAgain) {
    Hold(kUps);
    log.infos.clear();
    backend.Unplug(kUps.path);
    scheduler.RunPosts();
    EXPECT_EQ(unplugs, 1);
    EXPECT_FALSE(link.DeviceHeld());
    // Removal of the held device is logged as Unplug, and with nothing left listed the enumeration
    // logs no device.
    EXPECT_EQ(log.infos, (Strings{"Unplug USB HID: USB to Serial", "Change USB HID"}));
    backend.Plug(kUps);
    scheduler.RunPosts();
    EXPECT_TRUE(link.DeviceHeld());
    // Replugging takes the device back without another unplug call.
    EXPECT_EQ(unplugs, 1);
}

TEST_F(HidUpsLinkTest, DeviceEventsAreIgnoredWhileStopping) {
    Hold(kUps);
    log.infos.clear();
    stopping = true;
    backend.Unplug(kUps.path);
    backend.Plug(kKeyboard);
    scheduler.RunPosts();
    // With stopping set neither event is logged or acted on, so the device stays held.
    EXPECT_TRUE(log.infos.empty());
    EXPECT_EQ(unplugs, 0);
    EXPECT_TRUE(link.DeviceHeld());
}

TEST(HidUpsLinkWatch, AWatchThatCannotStartIsLoggedAndStopsWithTheLink) {
    FakeHidBackend backend;
    test::FakeScheduler scheduler;
    LinkState state;
    test::RecordingLog log;
    backend.SetWatchError("no udev monitor: Permission denied");
    {
        HidUpsLink link(backend, scheduler, state, log, {[] { return false; }, [] {}});
        // The watch error is logged from the constructor, and the link is still built.
        EXPECT_EQ(log.errors,
                  Strings{"Error HidCtlDeviceChange: no udev monitor: Permission denied"});
    }
    backend.SetWatchError("");
    {
        HidUpsLink link(backend, scheduler, state, log, {[] { return false; }, [] {}});
        EXPECT_TRUE(backend.Watching());
    }
    // Destroying the link stops its watch.
    EXPECT_FALSE(backend.Watching());
}

}  // namespace
}  // namespace qv
