/*
 * Drives SerialLink against a fake port, a fake scheduler and recording sinks. It checks opening
 * by setting name, unanswered-send counting, waits on a busy port, recovery from a closed or
 * vanished device, and how bytes are cut into blocks. Lambdas over the fixture's fields give the
 * link its poll period, stopping flag and arrival callback, so tests steer it by setting those
 * fields. Time moves only through scheduler.Advance.
 */
#include "link/serial_link.h"

#include "support/fake_scheduler.h"
#include "support/fake_serial_port.h"
#include "support/recording_sinks.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

using namespace std::chrono_literals;

class SerialLinkTest : public ::testing::Test {
  protected:
    // Sends and tells whether the send finished at once.
    bool Send(const std::string& text) {
        // The completion can only have raised the counter by the time Send returns if the link
        // called it synchronously.
        int before = finishedSends;
        link.Send(text, [this] { ++finishedSends; });
        return finishedSends > before;
    }

    int finishedSends = 0;

    test::FakeSerialPort port;
    test::FakeScheduler scheduler;
    Beat beat{scheduler};
    LinkState state;
    test::RecordingLog log;
    bool stopping = false;
    std::chrono::milliseconds pollPeriod = 1000ms;
    std::vector<std::string> blocks;
    std::vector<LineError> arrivals;
    SerialLink link{port,
                    scheduler,
                    beat,
                    state,
                    log,
                    {[this] { return pollPeriod; }, [this] { return stopping; },
                     [this](LineError error) { arrivals.push_back(error); }},
                    [this](std::string block) { blocks.push_back(std::move(block)); }};
};

TEST_F(SerialLinkTest, ConfigureOpensTheNamedDeviceUnlessTheSettingIsUsb) {
    // COM1 maps to /dev/ttyS0, USB closes without opening again so the count stays one, and other
    // names are opened as written.
    link.Configure("COM1");
    EXPECT_EQ(port.openedDevice, "/dev/ttyS0");
    EXPECT_TRUE(link.IsOpen());
    link.Configure("USB");
    EXPECT_FALSE(link.IsOpen());
    EXPECT_EQ(port.opens, 1);
    link.Configure("/dev/pts/7");
    EXPECT_EQ(port.openedDevice, "/dev/pts/7");
}

TEST_F(SerialLinkTest, WritesCountAsUnansweredUntilAByteArrives) {
    link.Configure("COM2");
    EXPECT_TRUE(Send("I\r"));
    EXPECT_TRUE(Send("Q1\r"));
    EXPECT_EQ(port.written, (std::vector<std::string>{"I\r", "Q1\r"}));
    EXPECT_EQ(state.UnansweredSends, 2);
    port.Arrive("(");
    EXPECT_EQ(state.UnansweredSends, 0);
}

TEST_F(SerialLinkTest, AClosedPortSendsNothing) {
    // The open at Configure fails, so the send finishes at once, writes nothing and counts
    // nothing.
    port.deviceThere = false;
    link.Configure("COM3");
    EXPECT_TRUE(Send("Q1\r"));
    EXPECT_TRUE(port.written.empty());
    EXPECT_EQ(state.UnansweredSends, 0);
    EXPECT_EQ(log.infos.back(), "Device COM3 not ready");
    EXPECT_EQ(port.opens, 1);  // a port that never opened is not retried at each send
}

TEST_F(SerialLinkTest, ABusyPortIsWaitedForInStepsOfOneHundredMilliseconds) {
    link.Configure("COM1");
    port.busy = true;
    EXPECT_FALSE(Send("Q1\r"));
    scheduler.Advance(300ms);
    EXPECT_TRUE(port.written.empty());
    port.busy = false;
    scheduler.Advance(100ms);
    EXPECT_EQ(port.written, std::vector<std::string>{"Q1\r"});
    EXPECT_EQ(port.closes, 0);
}

TEST_F(SerialLinkTest, APortBusyForLongerThanOnePollPeriodIsResetThenWritten) {
    link.Configure("COM1");
    port.busy = true;
    bool finished = false;
    link.Send("Q1\r", [&] { finished = true; });
    // With a 1000 ms period the pass at 1100 ms is the first to exceed it; the reopen at 1200 ms
    // is the second open.
    scheduler.Advance(1000ms);  // ten passes: 1000 ms, still within the period
    EXPECT_EQ(port.closes, 0);
    scheduler.Advance(100ms);  // the eleventh pass exceeds it: close now
    EXPECT_EQ(port.closes, 1);
    EXPECT_FALSE(finished);
    port.busy = false;
    scheduler.Advance(100ms);  // reopened after 100 ms, then written
    EXPECT_TRUE(finished);
    EXPECT_EQ(port.opens, 2);
    EXPECT_EQ(port.written, std::vector<std::string>{"Q1\r"});
}

TEST_F(SerialLinkTest, APortThatDoesNotOpenAfterTheResetIsTriedAgainAtEachSend) {
    link.Configure("COM1");
    port.busy = true;
    Send("Q1\r");
    scheduler.Advance(1100ms);  // reset: closed
    port.deviceThere = false;   // and the reopen 100 ms later fails
    scheduler.Advance(100ms);
    EXPECT_FALSE(link.IsOpen());
    for (int i = 0; i < 4; ++i)
        Send("Q1\r");
    EXPECT_EQ(state.UnansweredSends, 4);  // so the link is found lost
    port.deviceThere = true;
    port.busy = false;
    // The reopen failed, so no Q1 was written, yet the four sent while closed were counted; this
    // send reopens and writes only its own text.
    Send("I\r");
    EXPECT_TRUE(link.IsOpen());
    EXPECT_EQ(port.written, std::vector<std::string>{"I\r"});
}

TEST_F(SerialLinkTest, StoppingEndsTheWaitAtOnce) {
    link.Configure("COM1");
    port.busy = true;
    bool finished = false;
    link.Send("C\r", [&] { finished = true; });
    // The next 100 ms pass writes despite the busy port and finishes the send.
    stopping = true;
    scheduler.Advance(100ms);
    EXPECT_TRUE(finished);
    EXPECT_EQ(port.written, std::vector<std::string>{"C\r"});
}

TEST_F(SerialLinkTest, AVanishedDeviceIsOpenedAgainAtEachSendUntilItIsBack) {
    link.Configure("/dev/ttyUSB0");
    port.Vanish();
    EXPECT_EQ(log.errors, std::vector<std::string>{"Device /dev/ttyUSB0 lost: Input/output error"});
    for (int i = 0; i < 4; ++i)
        Send("Q1\r");
    EXPECT_EQ(port.opens, 5);
    EXPECT_EQ(state.UnansweredSends, 4);  // counted, so that the link is found lost
    port.deviceThere = true;
    Send("I\r");
    EXPECT_TRUE(link.IsOpen());
    EXPECT_EQ(port.written, std::vector<std::string>{"I\r"});
    Send("Q1\r");
    EXPECT_EQ(port.opens, 6);
}

TEST_F(SerialLinkTest, BytesBecomeABlockWhenTheLineStaysQuiet) {
    link.Configure("COM1");
    port.Arrive("(230.0 140.0");
    scheduler.Advance(20ms);
    port.Arrive(std::string(" 230.0\0\r", 8));
    // The 20 ms gap is shorter than the quiet time, so both arrivals form one block, due exactly
    // kQuietTime after the second.
    scheduler.Advance(BlockAssembler::kQuietTime - 1ms);
    EXPECT_TRUE(blocks.empty());
    scheduler.Advance(1ms);
    EXPECT_EQ(blocks, std::vector<std::string>{"(230.0 140.0 230.0\r"});  // zero byte dropped
}

TEST_F(SerialLinkTest, ABlockWithALineErrorIsDroppedWhole) {
    link.Configure("COM1");
    port.Arrive("(230.0 140.0 ");
    port.Arrive("230.0", LineError::DamagedByte);
    // The damaged byte spoils the whole pending block; the next arrival after the quiet time
    // starts a fresh block.
    scheduler.Advance(BlockAssembler::kQuietTime);
    port.Arrive("#MAKER  X  Y\r");
    scheduler.Advance(BlockAssembler::kQuietTime);
    EXPECT_EQ(blocks, std::vector<std::string>{"#MAKER  X  Y\r"});
}

TEST_F(SerialLinkTest, BlocksEndAtThreeThousandSeventyTwoBytes) {
    link.Configure("COM1");
    port.Arrive(std::string(5000, 'x'));
    // A full 3072-byte block goes out at once without waiting for quiet; the other 1928 bytes wait
    // for the quiet time.
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].size(), 3072u);
    scheduler.Advance(BlockAssembler::kQuietTime);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[1].size(), 5000u - 3072u);
}

TEST_F(SerialLinkTest, OnlyZeroBytesMakeNoBlockAndLeaveTheSendsUnanswered) {
    link.Configure("COM1");
    Send("Q1\r");
    // Zero bytes alone form no block and do not answer; a real byte after a zero does.
    port.Arrive(std::string(4, '\0'));
    scheduler.Advance(100ms);
    EXPECT_TRUE(blocks.empty());
    EXPECT_EQ(state.UnansweredSends, 1);
    port.Arrive(std::string("\0(", 2));
    EXPECT_EQ(state.UnansweredSends, 0);
}

TEST_F(SerialLinkTest, ADamagedByteAnswersButABreakDoesNot) {
    link.Configure("COM1");
    struct Case {
        const char* name;
        std::string bytes;
        LineError error;
        int unanswered;
    } cases[] = {
        {"a break", "", LineError::Break, 1},
        {"zero bytes and a break", std::string(2, '\0'), LineError::Break, 1},
        {"only a damaged byte", "", LineError::DamagedByte, 0},
        {"bytes and a damaged one", "(23", LineError::DamagedByte, 0},
    };
    for (const auto& c : cases) {
        // state carries over between cases, so each case resets the count before its single send.
        state.UnansweredSends = 0;
        Send("Q1\r");
        port.Arrive(c.bytes, c.error);
        scheduler.Advance(100ms);
        EXPECT_EQ(state.UnansweredSends, c.unanswered) << c.name;
        EXPECT_TRUE(blocks.empty()) << c.name;  // a block with a line error is dropped whole
        ASSERT_FALSE(arrivals.empty()) << c.name;
        EXPECT_EQ(arrivals.back(), c.error) << c.name;
    }
}

}  // namespace
}  // namespace qv
