/*
 * Drives the simulator's control protocol line by line through HandleControlLine. Each test checks
 * the answers and their effects on a UpsSimulator: the model's flags, the status and information
 * replies, the record of received commands, the noise bytes to send and the quit request. The
 * fixture keeps one simulator per test, so cases within a test run in order and build on one
 * another.
 */
#include "tools/qvupssim/control_protocol.h"
#include "tools/qvupssim/reply_format.h"

#include <gtest/gtest.h>

namespace qv::sim {
namespace {

using namespace std::chrono_literals;

class ControlTest : public ::testing::Test {
  protected:
    // Every control line and query is handled at model time 0.
    ControlAnswer Control(std::string_view line) { return HandleControlLine(line, m_sim, 0ms); }
    // "(none)" stands for no reply, so comparisons still work when the simulator stays silent.
    std::string Status() { return m_sim.Receive("Q1\r", 0ms).value_or("(none)"); }
    std::string Flags() { return m_sim.Model().Flags(0ms); }

    UpsSimulator m_sim;
};

TEST_F(ControlTest, BadLinesAreRefusedWithTheirReason) {
    struct Case {
        const char* line;
        const char* answer;
    } cases[] = {
        {"mains sideways", "error usage: mains off|on\n"},
        {"mains", "error usage: mains off|on\n"},
        {"mains  off", "error usage: mains off|on\n"},
        {"MAINS off", "error unknown command\n"},
        {"battery empty", "error usage: battery low|normal\n"},
        {"flags 0101", "error usage: flags BBBBBBBB (eight characters 0 or 1)\n"},
        {"flags 0000000x", "error usage: flags BBBBBBBB (eight characters 0 or 1)\n"},
        {"flags", "error usage: flags BBBBBBBB (eight characters 0 or 1)\n"},
        {"silent maybe", "error usage: silent on|off\n"},
        {"noise 0G", "error usage: noise HEX (pairs of hexadecimal digits)\n"},
        {"noise 0", "error usage: noise HEX (pairs of hexadecimal digits)\n"},
        {"noise ", "error usage: noise HEX (pairs of hexadecimal digits)\n"},
        {"noise", "error usage: noise HEX (pairs of hexadecimal digits)\n"},
        {"received all", "error usage: received\n"},
        {"quit now", "error usage: quit\n"},
        {"jump", "error unknown command\n"},
        {"", "error unknown command\n"},
        {" mains off", "error unknown command\n"},
    };
    // Matching is exact: a doubled space, upper case or a leading space is refused. A refusal
    // never carries noise and never asks to quit.
    for (const auto& c : cases) {
        auto answer = Control(c.line);
        EXPECT_EQ(answer.text, c.answer) << c.line;
        EXPECT_TRUE(answer.noise.empty()) << c.line;
        EXPECT_FALSE(answer.quit) << c.line;
    }
    // None of them touched the simulator.
    EXPECT_EQ(Flags(), "00000001");
    EXPECT_EQ(Status().front(), '(');
}

TEST_F(ControlTest, StateLinesChangeTheFlags) {
    struct Case {
        const char* line;
        const char* flags;
    } cases[] = {
        {"mains off", "10000001"},      {"battery low", "11000001"},
        {"mains on", "01000001"},       {"battery normal", "00000001"},
        {"flags 00111011", "00111011"}, {"flags 00000001", "00000001"},
    };
    // Cases run on one simulator in order. "battery low" after "mains off" sets the second flag
    // while the first is still set, giving 11000001.
    for (const auto& c : cases) {
        EXPECT_EQ(Control(c.line).text, "ok\n") << c.line;
        EXPECT_EQ(Flags(), c.flags) << c.line;
    }
}

TEST_F(ControlTest, CarriageReturnBeforeTheLineFeedIsDropped) {
    EXPECT_EQ(Control("mains off\r").text, "ok\n");
    EXPECT_EQ(Flags(), "10000001");
    // The trailing CR is stripped before the reply text is taken, so the status is "A B" with the
    // simulator's own CR added.
    EXPECT_EQ(Control("reply A B\r").text, "ok\n");
    EXPECT_EQ(Status(), "A B\r");
}

TEST_F(ControlTest, ReplyOverridesTheStatusByteForByteUntilReset) {
    // Spaces, control bytes and an inner CR are all kept; each status reply is this text plus a
    // final CR.
    const std::string text = "(  odd \x01\x80 text  \r  ";
    EXPECT_EQ(Control("reply " + text).text, "ok\n");
    EXPECT_EQ(Status(), text + "\r");
    EXPECT_EQ(Status(), text + "\r");
    // The information reply is not affected.
    EXPECT_EQ(m_sim.Receive("I\r", 0ms), std::string(kInfoReply));
    // "reply " sets an empty override, giving a bare CR. Only "reply" with nothing after it goes
    // back to the simulated status.
    EXPECT_EQ(Control("reply ").text, "ok\n");
    EXPECT_EQ(Status(), "\r");
    EXPECT_EQ(Control("reply").text, "ok\n");
    auto simulated = Status();
    EXPECT_EQ(simulated.front(), '(');
    EXPECT_EQ(simulated.size(), 47u) << simulated;
}

TEST_F(ControlTest, InfoOverridesTheInformationReplyUntilReset) {
    EXPECT_EQ(Control("info #OTHER MAKER  X-1  2.0").text, "ok\n");
    EXPECT_EQ(m_sim.Receive("I\r", 0ms), "#OTHER MAKER  X-1  2.0\r");
    EXPECT_EQ(Status().front(), '(');
    EXPECT_EQ(Control("info").text, "ok\n");
    EXPECT_EQ(m_sim.Receive("I\r", 0ms), std::string(kInfoReply));
}

TEST_F(ControlTest, SilentDropsRepliesButKeepsReceivingCommands) {
    EXPECT_EQ(Control("silent on").text, "ok\n");
    EXPECT_EQ(m_sim.Receive("Q1\r", 0ms), std::nullopt);
    EXPECT_EQ(m_sim.Receive("I\r", 0ms), std::nullopt);
    EXPECT_EQ(m_sim.Receive("T\r", 0ms), std::nullopt);
    EXPECT_EQ(Control("silent off").text, "ok\n");
    auto status = Status();
    // The last field reads 00000101, not the initial 00000001, so the T received while silent
    // still reached the model.
    EXPECT_EQ(status.substr(status.size() - 9), "00000101\r");
    // Four commands: the three sent while silent and the Q1 from Status(), each shown with its CR
    // as \r.
    EXPECT_EQ(Control("received").text, "ok 4\nQ1\\r\nI\\r\nT\\r\nQ1\\r\n");
}

// Hex digits of either case decode pair by pair into raw bytes, NUL and 0xFF included.
TEST_F(ControlTest, NoiseGivesTheDecodedBytes) {
    struct Case {
        const char* line;
        std::string bytes;
    } cases[] = {
        {"noise 00FF41", std::string("\x00\xFF\x41", 3)},
        {"noise 0d0a", "\r\n"},
        {"noise 7f", "\x7F"},
    };
    for (const auto& c : cases) {
        auto answer = Control(c.line);
        EXPECT_EQ(answer.text, "ok\n") << c.line;
        EXPECT_EQ(answer.noise, c.bytes) << c.line;
    }
}

TEST_F(ControlTest, ReceivedListsEveryCommandOldestFirstInPrintableForm) {
    EXPECT_EQ(Control("received").text, "ok 0\n");
    for (std::string_view command : {"Q1\r", "I\r", "XYZ\r", "S01R0002\r"}) {
        m_sim.Receive(command, 0ms);
    }
    // NUL, LF, backslash, a byte above 0x7F and CR come out as \x00, \n, \\, \xE9 and \r, so each
    // record stays on one line.
    m_sim.Receive(std::string("\x00\n\\\xE9\r", 5), 0ms);
    EXPECT_EQ(Control("received").text,
              "ok 5\nQ1\\r\nI\\r\nXYZ\\r\nS01R0002\\r\n\\x00\\n\\\\\\xE9\\r\n");
}

TEST_F(ControlTest, QuitAsksToEndAfterAnsweringOk) {
    auto answer = Control("quit");
    EXPECT_EQ(answer.text, "ok\n");
    EXPECT_TRUE(answer.quit);
}

TEST(UpsSimulator, AnswersOnlyStatusInformationAndRating) {
    UpsSimulator sim;
    EXPECT_EQ(sim.Receive("F\r", 0ms), std::string(kRatingReply));
    EXPECT_EQ(sim.Receive("I\r", 0ms), std::string(kInfoReply));
    EXPECT_EQ(sim.Receive("Q1\r", 0ms).value_or("").front(), '(');
    for (std::string_view command : {"T\r", "C\r", "S05\r", "Q\r", "Q1", "q1\r", "XQ1\r", "\r"}) {
        EXPECT_EQ(sim.Receive(command, 0ms), std::nullopt) << command;
    }
    // Every Receive call is recorded, answered or not: three answered plus eight refused gives 11.
    EXPECT_EQ(sim.Received().size(), 11u);
}

TEST(UpsSimulator, CommandsReachTheModel) {
    UpsSimulator sim;
    // S00 received at 1 s turns the output off at once, so the status then shows zeros; C at 2 s
    // turns it back on.
    sim.Receive("S00\r", 1s);
    EXPECT_FALSE(sim.Model().OutputOn());
    auto status = sim.Receive("Q1\r", 1s).value_or("");
    EXPECT_NE(status.find(" 000.0 000 "), std::string::npos) << status;
    sim.Receive("C\r", 2s);
    EXPECT_TRUE(sim.Model().OutputOn());
}

}  // namespace
}  // namespace qv::sim
