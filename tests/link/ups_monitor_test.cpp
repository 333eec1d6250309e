/*
 * Tests the UPS monitor through a fake link and recording sinks. Polls ask for information ("I\r")
 * or status ("Q1\r"), and RouteReply carries each reply into LinkState, board posts, history,
 * events and status fields. CheckLinkLoss reports a lost link from the count of unanswered sends.
 * Each test gets a fresh fixture, and several set the state's counters directly instead of driving
 * real sends. A parameterised suite feeds replies holding control bytes through both the serial
 * route and USB polls, and checks that nothing taken earlier is overwritten.
 */
#include "link/ups_monitor.h"

#include "support/recording_sinks.h"
#include "support/ups_monitor_fakes.h"

#include <gtest/gtest.h>
#include <ostream>

namespace qv {
namespace {

using test::FakeUpsLink;
using test::RecordingEvents;
using test::RecordingHistory;
using test::RecordingLog;
using test::RecordingPublisher;
using test::RecordingStatus;

// A well-formed status reply as the serial link delivers it: the lead "(", eight blank-separated
// fields ending in the eight-character flags field, then the carriage return that ends the block.
constexpr const char* kReply = "(230.0 140.0 230.0 020 50.0 13.7 35.0 00001001\r";
// What the monitor keeps and posts from kReply: the same fields without the lead "(" and the
// carriage return.
constexpr const char* kDecoded = "230.0 140.0 230.0 020 50.0 13.7 35.0 00001001";

class UpsMonitorTest : public ::testing::Test {
  protected:
    // Fails unless PollUps calls its completion callback before returning; a poll that finished
    // later would not count as finished here.
    void Poll() {
        bool finished = false;
        monitor.PollUps([&] { finished = true; });
        EXPECT_TRUE(finished);
    }

    FakeUpsLink link;
    LinkState state;
    RecordingPublisher board;
    RecordingHistory history;
    RecordingEvents events;
    RecordingStatus status;
    RecordingLog log;
    // Declared after every member it is built from, so those members already exist when it is
    // constructed; the braces pass the sinks in the order publisher, history, events, status, log.
    UpsMonitor monitor{link, state, {board, history, events, status, log}};
};

TEST_F(UpsMonitorTest, AsksForInformationFourTimesThenForStatus) {
    // No reply ever arrives, yet the default options switch to status after four information
    // requests: seven polls give four "I\r" followed by three "Q1\r".
    for (int i = 0; i < 7; ++i)
        Poll();
    EXPECT_EQ(link.sent,
              (std::vector<std::string>{"I\r", "I\r", "I\r", "I\r", "Q1\r", "Q1\r", "Q1\r"}));
}

// The desktop manager's poll step: six information requests, its own description, no posts.
TEST_F(UpsMonitorTest, TheManagersOptions) {
    // With six information requests, eight polls give six "I\r" and then two "Q1\r".
    UpsMonitor manager{link, state, {board, history, events, status, log}, {6, true, false}};
    for (int i = 0; i < 8; ++i) {
        bool finished = false;
        manager.PollUps([&] { finished = true; });
        EXPECT_TRUE(finished);
    }
    EXPECT_EQ(link.sent,
              (std::vector<std::string>{"I\r", "I\r", "I\r", "I\r", "I\r", "I\r", "Q1\r", "Q1\r"}));
    // The middle field is "-", so the manager's form drops it together with its separator, giving
    // "MAKER CO\rV1.0". Event 9 marks the information as taken.
    manager.RouteReply("#MAKER CO      -  V1.0\r");
    EXPECT_EQ(state.InfoText, "MAKER CO\rV1.0");
    EXPECT_EQ(events.raised, std::vector<int>{9});
    manager.RouteReply(kReply);
    EXPECT_EQ(status.fields, std::vector<std::string>{"00001001"});
    // Four unanswered sends are more than three, so event 8 follows event 9; with posts turned
    // off, no ConnLost entry reaches the board.
    state.UnansweredSends = 4;
    manager.CheckLinkLoss();
    EXPECT_EQ(events.raised, (std::vector<int>{9, 8}));
    EXPECT_TRUE(board.posts.empty());
}

// A reply cut in two by a quiet moment in the middle: the pieces are neither a status reply nor
// the description, whatever their length.
TEST_F(UpsMonitorTest, APieceOfAStatusReplyIsNeitherStatusNorDescription) {
    // The first two pieces are the halves of kReply, and the third lacks the lead "(". The log
    // check streams its first entry only when it fails, which is exactly when an entry exists.
    for (const char* piece : {"(230.0 140.0 230.0 020 5\r", "0.0 13.7 35.0 00001001\r",
                              "230.0 140.0 230.0 020 50.0 13.7 35.0 00001001\r"}) {
        SCOPED_TRACE(piece);
        monitor.RouteReply(piece);
        EXPECT_EQ(state.InfoText, "");
        EXPECT_TRUE(events.raised.empty());
        EXPECT_TRUE(status.fields.empty());
        EXPECT_TRUE(board.posts.empty());
        EXPECT_TRUE(log.infos.empty()) << log.infos.front();
    }
}

TEST_F(UpsMonitorTest, AnInformationReplySwitchesToStatusAndEstablishesTheLink) {
    Poll();
    // A pending send and CommLost are set first, so the test shows that a good information reply
    // resets both.
    state.UnansweredSends = 1;
    state.CommLost = true;
    monitor.RouteReply("#MAKER CO      SMART 1000  V1.0\r");
    // Service form: a leading blank, then the three fields joined by carriage returns, with the
    // blank runs between them gone.
    EXPECT_EQ(state.InfoText, " MAKER CO\rSMART 1000\rV1.0");
    EXPECT_EQ(board.posts.back(), (std::pair<std::string, std::string>{"InfoUPS", state.InfoText}));
    EXPECT_EQ(events.raised, std::vector<int>{9});
    EXPECT_FALSE(state.CommLost);
    EXPECT_EQ(state.UnansweredSends, 0);
    // One information reply is enough: the next poll already asks for status.
    Poll();
    EXPECT_EQ(link.sent.back(), "Q1\r");
}

TEST_F(UpsMonitorTest, AStatusReplyIsPublishedStoredAndDecodedOnceWhileUnchanged) {
    // With SaveData on, the first copy is posted, written to history and decoded. The identical
    // second copy changes nothing, so each list holds one entry.
    monitor.SetSaveData(true);
    monitor.RouteReply(kReply);
    monitor.RouteReply(kReply);
    EXPECT_EQ(board.posts,
              (std::vector<std::pair<std::string, std::string>>{{"DataUPS", kDecoded}}));
    EXPECT_EQ(history.lines, std::vector<std::string>{kDecoded});
    EXPECT_EQ(status.fields, std::vector<std::string>{"00001001"});
    EXPECT_EQ(state.LastReply, kDecoded);
    EXPECT_EQ(state.PreviousReply, kDecoded);
}

TEST_F(UpsMonitorTest, TheDataHistoryIsWrittenOnlyWithSaveData) {
    // Without SetSaveData the history stays empty, while the board still gets its one post.
    monitor.RouteReply(kReply);
    EXPECT_TRUE(history.lines.empty());
    EXPECT_EQ(board.posts.size(), 1u);
}

TEST_F(UpsMonitorTest, AMalformedFlagsFieldLeavesThePreviousReply) {
    monitor.RouteReply(kReply);
    // The flags field has only seven characters. It still reaches StatusField, but nothing is
    // posted or decoded, and PreviousReply keeps kDecoded.
    monitor.RouteReply("(230.0 140.0 230.0 020 50.0 13.7 35.0 0000100\r");
    EXPECT_EQ(state.StatusField, "0000100");
    monitor.RouteReply(kReply);  // equals the last processed one: ignored too
    EXPECT_EQ(board.posts.size(), 1u);
    EXPECT_EQ(status.fields.size(), 1u);
}

TEST_F(UpsMonitorTest, TheTwoQuestionRuleAppliesBeforeDecoding) {
    // The first "2?" after the lead character becomes "19", so "22?.0" is decoded and posted as
    // 219.0.
    monitor.RouteReply("(22?.0 140.0 230.0 020 50.0 13.7 35.0 00001001\r");
    EXPECT_EQ(board.posts.at(0).second, "219.0 140.0 230.0 020 50.0 13.7 35.0 00001001");
}

TEST_F(UpsMonitorTest, BlocksThatAreNoReplyAreDropped) {
    // Each block fails one entry check: too short once trimmed, two replies joined, information
    // without "#", nothing but carriage returns, or empty.
    const char* blocks[] = {
        "(230.0 14\r",  // nine characters once trimmed
        "(230.0 140.0 230.0 020 50.0 13.7 35.0 00001001\r(230.0 140.0 230.0 020 50.0 13.7 "
        "35.0 10001001\r",   // two replies in one block
        "MAKER CO  X  Y\r",  // information without "#"
        "\r\r\r\r\r\r\r\r\r\r\r\r",
        "",
    };
    for (const char* block : blocks)
        monitor.RouteReply(block);
    EXPECT_TRUE(board.posts.empty());
    EXPECT_TRUE(events.raised.empty());
    EXPECT_TRUE(status.fields.empty());
}

// The throwing publisher shows that the monitor catches the exception and logs it with the
// DecodeDataUPS prefix. It then stops before status decoding and before recording PreviousReply.
TEST_F(UpsMonitorTest, APublishFailureIsLoggedAndSkipsTheRest) {
    class FailingBoard final : public DataPublisher {
      public:
        void PublishData(std::string_view, std::string_view) override {
            throw std::runtime_error("board gone");
        }
    } failing;
    UpsMonitor broken{link, state, {failing, history, events, status, log}};
    broken.RouteReply(kReply);
    EXPECT_EQ(log.errors, std::vector<std::string>{"Error DecodeDataUPS: board gone"});
    EXPECT_TRUE(status.fields.empty());
    EXPECT_TRUE(state.PreviousReply.empty());
}

TEST_F(UpsMonitorTest, LinkLossAfterMoreThanThreeUnansweredSendsIsReportedOnce) {
    monitor.RouteReply("#MAKER CO      SMART 1000  V1.0\r");
    events.raised.clear();
    board.posts.clear();
    // Three unanswered sends are still tolerated. Four reports the loss, and nine finds it already
    // reported, so event 8 and the ConnLost post appear once each.
    state.UnansweredSends = 3;
    monitor.CheckLinkLoss();
    EXPECT_TRUE(events.raised.empty());
    state.UnansweredSends = 4;
    monitor.CheckLinkLoss();
    state.UnansweredSends = 9;
    monitor.CheckLinkLoss();
    EXPECT_EQ(events.raised, std::vector<int>{8});
    EXPECT_EQ(board.posts,
              (std::vector<std::pair<std::string, std::string>>{{"ConnLost", "True"}}));
    EXPECT_TRUE(state.CommLost);
    // The loss also clears InfoText and InfoAttempts, which is why the next poll asks for
    // information again.
    EXPECT_TRUE(state.InfoText.empty());
    EXPECT_EQ(state.InfoAttempts, 0);
    Poll();
    EXPECT_EQ(link.sent.back(), "I\r");  // information is asked for again
}

// After the loss, six silent polls use up four information requests and then fall back to status.
// A status answer makes the next poll ask for information once more. Its reply clears CommLost and
// raises event 9 a second time.
TEST_F(UpsMonitorTest, AnswersAfterALongSilenceAskForTheInformationAgain) {
    monitor.RouteReply("#MAKER CO  SMART 1000  V1.0\r");
    state.UnansweredSends = 4;
    monitor.CheckLinkLoss();
    for (int i = 0; i < 6; ++i)
        Poll();  // the UPS stays silent: four information requests wasted
    EXPECT_EQ(link.sent.back(), "Q1\r");
    monitor.RouteReply(kReply);  // it answers again
    Poll();
    EXPECT_EQ(link.sent.back(), "I\r");
    monitor.RouteReply("#MAKER CO  SMART 1000  V1.0\r");
    EXPECT_FALSE(state.CommLost);
    EXPECT_EQ(events.raised, (std::vector<int>{9, 8, 9}));
}

// No information reply came before the loss, so once four more information requests go unanswered,
// a later status reply does not start them again.
TEST_F(UpsMonitorTest, AUpsThatNeverAnsweredInformationIsNotAskedAgain) {
    for (int i = 0; i < 4; ++i)
        Poll();
    state.UnansweredSends = 4;
    monitor.CheckLinkLoss();
    for (int i = 0; i < 4; ++i)
        Poll();
    monitor.RouteReply(kReply);
    Poll();
    EXPECT_EQ(link.sent.back(), "Q1\r");
}

TEST_F(UpsMonitorTest, UsbPollsDecodeTheExchangedReplies) {
    // On the USB link a poll sends only while the HID device is held. The fake returns usbReply as
    // the answer, which is decoded in the same step without any carriage return.
    link.usb = true;
    Poll();  // no device held: nothing sent
    EXPECT_TRUE(link.sent.empty());
    link.hidHeld = true;
    link.usbReply = "";
    // Even an empty answer to an information request goes through the information decoder, which
    // logs it.
    Poll();  // information request with no reply: decoded (and ignored) anyway
    EXPECT_EQ(log.infos, std::vector<std::string>{"DecodeInfo: "});
    link.usbReply = "#MAKER CO  SMART 1000  V1.0";
    Poll();
    EXPECT_EQ(events.raised, std::vector<int>{9});
    link.usbReply = "(230.0 140.0 230.0 020 50.0 13.7 35.0 00001001";
    // The sent list holds only two "I\r" because the second information reply already switched
    // polling to status.
    Poll();
    EXPECT_EQ(link.sent, (std::vector<std::string>{"I\r", "I\r", "Q1\r"}));
    EXPECT_EQ(status.fields, std::vector<std::string>{"00001001"});
    link.usbReply = "230.0 140.0 230.0 020 50.0 13.7 35.0 10001001";  // no "(": dropped
    Poll();
    EXPECT_EQ(status.fields.size(), 1u);
}

// A HID Power Device sends its status by itself: taken like a polled reply, but only while
// "Port" names the USB link and its device is held.
TEST_F(UpsMonitorTest, AStatusTheUsbUpsPushesIsDecodedOnlyOnTheUsbLink) {
    const char* pushed = "(--.- --.- 230.0 007 --.- --.- --.- 10000000";
    struct Case {
        bool usb;
        bool held;
        size_t decoded;
    } cases[] = {{false, true, 0}, {true, false, 0}, {true, true, 1}};
    for (const Case& c : cases) {
        link.usb = c.usb;
        link.hidHeld = c.held;
        monitor.UsbStatusPushed(pushed);
        EXPECT_EQ(status.fields.size(), c.decoded) << c.usb << c.held;
    }
    EXPECT_EQ(status.fields.back(), "10000000");
    // The lead "(" is stripped while the dashed placeholder fields are kept as they are.
    EXPECT_EQ(state.LastReply, "--.- --.- 230.0 007 --.- --.- --.- 10000000");
    // A pushed status is taken without sending anything on the link.
    EXPECT_TRUE(link.sent.empty());
    monitor.UsbStatusPushed("--.- --.- 230.0 007 --.- --.- --.- 11000000");  // no "("
    EXPECT_EQ(status.fields.size(), 1u);
}

TEST_F(UpsMonitorTest, UsbUnplugForgetsTheInformationAndRaisesEventEight) {
    monitor.RouteReply("#MAKER CO  SMART 1000  V1.0\r");
    state.BatteryCharge = 80;
    state.RuntimeSeconds = 600;
    // Unplugging zeroes charge and runtime, forgets the information, raises event 8 and posts
    // ConnLost, but unlike CheckLinkLoss it leaves CommLost false.
    monitor.UsbUnplugged();
    EXPECT_FALSE(state.BatteryCharge);
    EXPECT_FALSE(state.RuntimeSeconds);
    EXPECT_TRUE(state.InfoText.empty());
    EXPECT_FALSE(state.CommLost);
    EXPECT_EQ(events.raised, (std::vector<int>{9, 8}));
    EXPECT_EQ(board.posts.back(), (std::pair<std::string, std::string>{"ConnLost", "True"}));
}

// Replies of a UPS (or of whoever sits on its line) with a control byte inside: passed on, a line
// feed would make a line of its own in the data history and in the DATA answer of network
// clients. Each is dropped whole, over the serial link and over USB alike, like two replies run
// together.
struct HostileReply {
    // Used both for the generated test name and for PrintTo.
    const char* name;
    std::string reply;  // as received, without the carriage return that ends it
};

// Literals split after a hex escape stop the escape from swallowing the hex digits that follow, as
// in "\x0b" "200". The zero-byte entry takes an explicit length of 49 so the embedded NUL and the
// "x" after it stay in the string.
const HostileReply kHostileReplies[] = {
    {"status, line feed after the flags",
     "(230.0 140.0 230.0 020 50.0 13.7 35.0 00001001 \n05.03.2024 17:04:09\tFORGED"},
    {"status, line feed in a field", "(230.0\n200 FORGED 230.0 020 50.0 13.7 35.0 00001001"},
    {"status, vertical tab",
     "(230.0 140.0 230.0 020 50.0 13.7 35.0 00001001 \x0b"
     "200 FORGED"},
    {"status, form feed",
     "(230.0 140.0 230.0 020 50.0 13.7 35.0 00001001 \x0c"
     "200 FORGED"},
    {"status, escape", "(230.0 140.0 230.0 020 50.0 13.7 35.0 00001001 \x1b[2J"},
    {"status, zero byte", std::string("(230.0 140.0 230.0 020 50.0 13.7 35.0 00001001 \0x", 49)},
    {"status, delete",
     "(230.0 140.0 230.0 020 50.0 13.7 35.0 00001001 \x7f"
     "FORGED"},
    {"status, unit separator",
     "(230.0 140.0 230.0 020 50.0 13.7 35.0\x1f"
     "00001001"},
    {"information, line feed", "#MAKER CO  SMART 1000\n200 FORGED  V1.0"},
    {"information, carriage return", "#MAKER CO  SMART\r1000  V1.0"},
    {"information, tab", "#MAKER CO\tSMART 1000  V1.0"},
    {"information, delete",
     "#MAKER CO  SMART 1000  V1.0\x7f"
     "FORGED"},
    {"information, C1 control sequence",
     "#MAKER CO  SMART \xc2\x9b"
     "2J  V1.0"},
};

// gtest calls this to describe a parameter in its output; printing only the name keeps the raw
// bytes out of it.
void PrintTo(const HostileReply& reply, std::ostream* out) {
    *out << reply.name;
}

// Inherits the fixture, so each parameter gets a fresh monitor, link and sinks.
class HostileReplyTest : public UpsMonitorTest, public ::testing::WithParamInterface<HostileReply> {
  protected:
    // Takes a good status reply and the information first, so that each hostile reply finds
    // something to overwrite.
    void SetUp() override {
        monitor.SetSaveData(true);
        monitor.RouteReply("#MAKER CO  SMART 1000  V1.0\r");
        monitor.RouteReply(kReply);
        // Only the sinks are cleared. The state keeps what the two good replies set, and
        // ExpectNothingTaken compares against that.
        board.posts.clear();
        history.lines.clear();
        events.raised.clear();
        status.fields.clear();
    }
    // Checks that the reply reached no sink and left both stored replies and the information text
    // exactly as given.
    void ExpectNothingTaken(const std::string& infoText) {
        EXPECT_TRUE(board.posts.empty());
        EXPECT_TRUE(history.lines.empty());
        EXPECT_TRUE(events.raised.empty());
        EXPECT_TRUE(status.fields.empty());
        EXPECT_EQ(state.LastReply, kDecoded);
        EXPECT_EQ(state.PreviousReply, kDecoded);
        EXPECT_EQ(state.InfoText, infoText);
    }

    // The service form of the information reply taken in SetUp.
    static constexpr const char* kInfoText = " MAKER CO\rSMART 1000\rV1.0";
};

TEST_P(HostileReplyTest, OverTheSerialLinkIsDropped) {
    // The serial route gets the carriage return that ends a block; USB answers come without one.
    monitor.RouteReply(GetParam().reply + "\r");
    ExpectNothingTaken(kInfoText);
}

TEST_P(HostileReplyTest, OverUsbIsDropped) {
    // The kind of reply is judged by its lead character.
    const bool information = GetParam().reply.front() == '#';
    link.usb = true;
    link.hidHeld = true;
    link.usbReply = GetParam().reply;
    // An information reply answers an information request: the link must be asking for one.
    if (information)
        state.InfoText.clear();
    Poll();
    // With InfoText cleared the poll asks for information; otherwise the information from SetUp
    // makes it ask for status.
    EXPECT_EQ(link.sent.back(), information ? "I\r" : "Q1\r");
    ExpectNothingTaken(information ? "" : kInfoText);
}

INSTANTIATE_TEST_SUITE_P(ControlBytes, HostileReplyTest, ::testing::ValuesIn(kHostileReplies),
                         [](const ::testing::TestParamInfo<HostileReply>& reply) {
                             // gtest allows only letters, digits and underscores in test names, so
                             // only letters are kept: "status, line feed after the flags" becomes
                             // "statuslinefeedaftertheflags".
                             std::string name;
                             for (char c : std::string(reply.param.name)) {
                                 if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
                                     name += c;
                             }
                             return name;
                         });

}  // namespace
}  // namespace qv
