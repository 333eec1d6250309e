// How the serial link reads replies: collected at the beat after the command, then once more
// each time the quiet time has passed, on a fake clock and a fake port whose driver holds what
// arrives while the port is not watched.
#include "link/serial_link.h"

#include "link/tick_timer.h"
#include "support/fake_scheduler.h"
#include "support/fake_serial_port.h"
#include "support/recording_sinks.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

using namespace std::chrono_literals;

constexpr const char* kReply = "(230.0 140.0 230.0 020 50.0 13.7 35.0 00001001\r";
// A byte at 2400 baud takes 4.17 ms.
constexpr std::chrono::milliseconds kByteTime{4};

struct Arrival {
    const char* name;
    // From the command's write to the reply's first byte.
    std::chrono::milliseconds start;
    // The line pauses this long after `pauseAfter` bytes (none when 0).
    size_t pauseAfter;
    std::chrono::milliseconds pause;
    std::vector<std::string> blocks;
};

const std::string kHead = std::string(kReply).substr(0, 23);
const std::string kTail = std::string(kReply).substr(23);

const Arrival kArrivals[] = {
    {"ByteByByteBeforeTheBeat", 17ms, 0, 0ms, {kReply}},
    {"ByteByByteRunningPastTheBeat", 150ms, 0, 0ms, {kReply}},
    {"PausingShorterThanTheQuietTimeAfterTheBeat", 150ms, 40, 20ms, {kReply}},
    {"SplitByAQuietGapAfterTheBeat", 17ms, 23, 300ms, {kHead, kTail}},
    {"SplitByAQuietGapAcrossTheBeat", 150ms, 23, 200ms, {kHead, kTail}},
    // Bytes that all come before the beat's collection are taken together.
    {"SplitByAPauseBeforeTheBeat", 17ms, 23, 40ms, {kReply}},
};

class SerialReadTest : public ::testing::Test {
  protected:
    SerialReadTest() {
        poll.SetPeriod(1000ms);
        link.Configure("COM1");
        poll.Enable();
    }

    // The reply's bytes reach the driver at the wire rate from `plan.start` after now.
    void ScheduleReply(const Arrival& plan) {
        std::chrono::milliseconds at = plan.start;
        const std::string reply = kReply;
        for (size_t i = 0; i < reply.size(); ++i) {
            if (plan.pauseAfter > 0 && i == plan.pauseAfter)
                at += plan.pause;
            scheduler.After(at, [this, c = reply[i]] { port.Reach(std::string(1, c)); });
            at += kByteTime;
        }
    }

    test::FakeSerialPort port;
    test::FakeScheduler scheduler;
    Beat beat{scheduler};
    LinkState state;
    test::RecordingLog log;
    std::vector<std::string> blocks;
    SerialLink link{port,
                    scheduler,
                    beat,
                    state,
                    log,
                    {[] { return 1000ms; }, [] { return false; }},
                    [this](std::string block) { blocks.push_back(std::move(block)); }};
    Arrival arrival = kArrivals[0];
    // The poll: "Q1\r" every second, and its reply on the way as `arrival` says.
    TickTimer poll{beat, [this](std::function<void()> done) {
                       link.Send("Q1\r", std::move(done));
                       ScheduleReply(arrival);
                   }};
};

class SerialReadCases : public SerialReadTest, public ::testing::WithParamInterface<Arrival> {
  protected:
    SerialReadCases() { arrival = GetParam(); }
};

TEST_P(SerialReadCases, TheReplyIsCutIntoBlocksWhereTheLineStaysQuiet) {
    scheduler.Advance(1000ms);
    ASSERT_EQ(port.written, std::vector<std::string>{"Q1\r"});
    EXPECT_FALSE(port.watched) << "the reply is left for the next beat";
    scheduler.Advance(900ms);
    EXPECT_EQ(blocks, GetParam().blocks);
    EXPECT_TRUE(port.watched) << "watched again once the line is quiet";
    EXPECT_EQ(state.UnansweredSends, 0);
}

INSTANTIATE_TEST_SUITE_P(Replies, SerialReadCases, ::testing::ValuesIn(kArrivals),
                         [](const auto& test) { return std::string(test.param.name); });

// The common case costs the loop two reads of the line: the beat's, and the one that finds the
// line quiet; the block is handed on then.
TEST_F(SerialReadTest, AReplyCompleteByTheBeatIsReadOnceAndHandedOnAfterTheQuietTime) {
    scheduler.Advance(1250ms);
    EXPECT_EQ(port.collections, 1);
    EXPECT_TRUE(blocks.empty());
    scheduler.Advance(BlockAssembler::kQuietTime - 1ms);
    EXPECT_TRUE(blocks.empty());
    scheduler.Advance(1ms);
    EXPECT_EQ(blocks, std::vector<std::string>{kReply});
    EXPECT_EQ(port.collections, 2);
}

}  // namespace
}  // namespace qv
