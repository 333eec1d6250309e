// qvupssim, run as the built program: the UPS protocol on its link and the control socket.
#include "e2e/upssim_harness.h"
#include "link/ups_protocol.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <csignal>
#include <regex>

namespace qv {
namespace {

using test::SerialClient;
using test::UpsSimulatorControl;
using test::UpsSimulatorProcess;
using Lines = std::vector<std::string>;
using namespace std::chrono_literals;

// lstat does not follow links, so a dangling symbolic link still counts as existing; the cleanup
// tests need the link itself gone.
bool Exists(const std::string& path) {
    struct stat s {};
    return ::lstat(path.c_str(), &s) == 0;
}

// The status characters of a status reply, "" when it is not one.
std::string FlagsOf(const std::string& reply) {
    // An unparsed reply gives "", so it never equals a string of eight flag characters and the
    // comparison fails instead of throwing.
    auto reading = ParseStatus(StatusTextOf(reply));
    return reading ? reading->StatusBits() : "";
}

// Each test gets a fresh simulator process, a client on its link and one on its control socket.
// m_port and m_control are built from m_sim, so m_sim must stay declared before them.
class QvupssimTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Readiness is checked first, so a simulator that failed to start reports its log instead
        // of a failed open.
        ASSERT_TRUE(m_sim.Ready()) << m_sim.Log();
        ASSERT_TRUE(m_port.Open()) << m_sim.Link();
        ASSERT_TRUE(m_control.Connected());
    }

    UpsSimulatorProcess m_sim;
    SerialClient m_port{m_sim.Link()};
    UpsSimulatorControl m_control{m_sim.ControlSocket()};
};

TEST_F(QvupssimTest, StatusReplyHasTheUpsForm) {
    // A status reply has eight space-separated fields of fixed width with a fixed count of
    // decimals, opened by '(' and closed by a carriage return.
    static const std::regex kForm(
        R"(\(\d{3}\.\d \d{3}\.\d \d{3}\.\d \d{3} \d{2}\.\d \d{2}\.\d \d{2}\.\d [01]{8}\r)");
    for (int i = 0; i < 3; ++i) {
        auto reply = m_port.Ask("Q1\r");
        EXPECT_TRUE(std::regex_match(reply, kForm)) << reply;
        // Untouched, the simulator reports 00000001.
        EXPECT_EQ(FlagsOf(reply), "00000001") << reply;
    }
}

TEST_F(QvupssimTest, AnswersInformationAndRating) {
    EXPECT_EQ(m_port.Ask("I\r"), "#QUORVANE SIM    QVS1000LI  1.0       \r");
    EXPECT_EQ(m_port.Ask("F\r"), "#230.0 004 12.00 50.0\r");
}

TEST_F(QvupssimTest, UnknownCommandsGetNoReply) {
    // The next bytes on the line are the reply to "I", so "X" and "Q" got none.
    m_port.Write("X\rQ\rI\r");
    EXPECT_EQ(m_port.ReadReply(), "#QUORVANE SIM    QVS1000LI  1.0       \r");
}

TEST_F(QvupssimTest, RepliesToCommandsSentTogetherComeInOrder) {
    // All three commands go in one write; only the first character of each reply is compared
    // because the readings may vary: '(' opens a status reply and '#' an information reply.
    m_port.Write("Q1\rI\rQ1\r");
    EXPECT_EQ(m_port.ReadReply().front(), '(');
    EXPECT_EQ(m_port.ReadReply().front(), '#');
    EXPECT_EQ(m_port.ReadReply().front(), '(');
}

TEST_F(QvupssimTest, TestCommandRaisesTheTestFlag) {
    // T is sent without reading a reply; the next status poll shows the sixth flag character set.
    m_port.Write("T\r");
    EXPECT_EQ(FlagsOf(m_port.Ask("Q1\r")), "00000101");
}

TEST_F(QvupssimTest, ShutdownSwitchesTheOutputOffAtOnceAndCancelBringsItBack) {
    // After S00 the very next poll already shows no output: 000.0 V, load 000 and the seventh flag
    // set; C clears that flag and brings the output back.
    m_port.Write("S00\r");
    auto off = m_port.Ask("Q1\r");
    auto reading = ParseStatus(StatusTextOf(off));
    ASSERT_TRUE(reading) << off;
    EXPECT_EQ(reading->OutputVoltage(), "000.0");
    EXPECT_EQ(reading->LoadPercent(), "000");
    EXPECT_EQ(reading->StatusBits(), "00000011");
    m_port.Write("C\r");
    auto on = m_port.Ask("Q1\r");
    reading = ParseStatus(StatusTextOf(on));
    ASSERT_TRUE(reading) << on;
    EXPECT_NE(reading->OutputVoltage(), "000.0");
    EXPECT_EQ(reading->StatusBits(), "00000001");
}

TEST_F(QvupssimTest, ReceivedListsEveryCommandWithItsCarriageReturn) {
    // Empty at first: SetUp sends nothing on the link.
    EXPECT_EQ(m_control.Received(), Lines{});
    m_port.Ask("Q1\r");
    m_port.Ask("I\r");
    m_port.Write("T\r");
    m_port.Ask("Q1\r");
    // Commands appear in arrival order with the carriage return written as a backslash and "r",
    // hence "\\r" in these literals; T is recorded although its reply is never read.
    EXPECT_EQ(m_control.Received(), (Lines{"Q1\\r", "I\\r", "T\\r", "Q1\\r"}));
    EXPECT_NE(m_sim.Log().find("received T\\r"), std::string::npos) << m_sim.Log();
}

TEST_F(QvupssimTest, OverridesAreSentByteForByte) {
    // The text after "reply " is sent as given plus a carriage return, even a flag field of seven
    // characters or bytes that no real status reply holds.
    ASSERT_EQ(m_control.Send("reply (230.0 140.0 230.0 020 50.0 13.7 35.0 0000100"), "ok");
    ASSERT_EQ(m_control.Send("info #MAKER CO      SMART 1000  V1.0"), "ok");
    EXPECT_EQ(m_port.Ask("Q1\r"), "(230.0 140.0 230.0 020 50.0 13.7 35.0 0000100\r");
    EXPECT_EQ(m_port.Ask("I\r"), "#MAKER CO      SMART 1000  V1.0\r");
    ASSERT_EQ(m_control.Send("reply \x01\x80  x"), "ok");
    EXPECT_EQ(m_port.Ask("Q1\r"), "\x01\x80  x\r");
    // "reply" and "info" with nothing after them clear the overrides, and the built-in answers
    // return.
    ASSERT_EQ(m_control.Send("reply"), "ok");
    ASSERT_EQ(m_control.Send("info"), "ok");
    EXPECT_EQ(FlagsOf(m_port.Ask("Q1\r")), "00000001");
    EXPECT_EQ(m_port.Ask("I\r"), "#QUORVANE SIM    QVS1000LI  1.0       \r");
}

TEST_F(QvupssimTest, SilentDropsRepliesButRecordsCommands) {
    ASSERT_EQ(m_control.Send("silent on"), "ok");
    m_port.Write("Q1\r");
    // Waiting until Q1 is recorded keeps silence on until that command has been handled; otherwise
    // its reply could arrive after "silent off" and be read as the answer to I.
    ASSERT_TRUE(test::WaitFor([&] { return m_control.Received().size() == 1; }, 10s));
    ASSERT_EQ(m_control.Send("silent off"), "ok");
    // The first reply on the line is the one to "I": the status reply was never sent.
    EXPECT_EQ(m_port.Ask("I\r"), "#QUORVANE SIM    QVS1000LI  1.0       \r");
    EXPECT_EQ(m_control.Received(), (Lines{"Q1\\r", "I\\r"}));
}

TEST_F(QvupssimTest, NoiseIsSentAtOnce) {
    ASSERT_EQ(m_control.Send("noise 00FF41"), "ok");
    // The length is given explicitly because the expected bytes include a zero byte, which would
    // otherwise end the literal.
    EXPECT_EQ(m_port.ReadBytes(3), std::string("\x00\xFF\x41", 3));
}

TEST_F(QvupssimTest, ControlLinesChangeTheStatusAndBadOnesAreRefused) {
    // The cases run in order and each starts from the state the previous one left. Refused lines
    // leave the flags unchanged, so after "battery low" sets 11000001 the three errors still read
    // 11000001. "battery normal" clears the second character, "mains on" the first, and "flags"
    // sets all eight at once.
    struct Case {
        const char* line;
        const char* answer;
        const char* flags;
    } cases[] = {
        {"mains sideways", "error usage: mains off|on", "00000001"},
        {"mains off", "ok", "10000001"},
        {"battery low", "ok", "11000001"},
        {"flags 0101", "error usage: flags BBBBBBBB (eight characters 0 or 1)", "11000001"},
        {"noise 0G", "error usage: noise HEX (pairs of hexadecimal digits)", "11000001"},
        {"dance", "error unknown command", "11000001"},
        {"battery normal", "ok", "10000001"},
        {"mains on", "ok", "00000001"},
        {"flags 00101001", "ok", "00101001"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(m_control.Send(c.line), c.answer) << c.line;
        EXPECT_EQ(FlagsOf(m_port.Ask("Q1\r")), c.flags) << c.line;
    }
}

TEST_F(QvupssimTest, QuitEndsCleanlyAndRemovesTheLinkAndSocket) {
    // quit must exit with 0 and remove both the link and the socket.
    EXPECT_EQ(m_control.Send("quit"), "ok");
    EXPECT_EQ(m_sim.Process().Wait(20s), 0) << m_sim.Log();
    EXPECT_FALSE(Exists(m_sim.Link()));
    EXPECT_FALSE(Exists(m_sim.ControlSocket()));
}

TEST_F(QvupssimTest, TerminationSignalsEndItCleanly) {
    // SIGTERM must do the same cleanup as quit.
    m_sim.Process().Signal(SIGTERM);
    EXPECT_EQ(m_sim.Process().Wait(20s), 0) << m_sim.Log();
    EXPECT_FALSE(Exists(m_sim.Link()));
    EXPECT_FALSE(Exists(m_sim.ControlSocket()));
}

TEST(Qvupssim, PortCanBeClosedAndOpenedAgain) {
    // No client holds the port between the openings.
    UpsSimulatorProcess sim;
    ASSERT_TRUE(sim.Ready()) << sim.Log();
    // Each client lives for one iteration, and the simulator must still be running after the
    // third.
    for (int i = 0; i < 3; ++i) {
        SerialClient port(sim.Link());
        ASSERT_TRUE(port.Open());
        EXPECT_EQ(port.Ask("I\r"), "#QUORVANE SIM    QVS1000LI  1.0       \r");
    }
    EXPECT_TRUE(sim.Process().Running()) << sim.Log();
}

TEST(Qvupssim, SpeedShortensTheBatteryDrain) {
    UpsSimulatorProcess sim({"--speed", "600"});
    ASSERT_TRUE(sim.Ready()) << sim.Log();
    SerialClient port(sim.Link());
    UpsSimulatorControl control(sim.ControlSocket());
    EXPECT_EQ(FlagsOf(port.Ask("Q1\r")), "00000001");
    ASSERT_EQ(control.Send("mains off"), "ok");
    // Five simulated minutes pass in half a second.
    EXPECT_TRUE(test::WaitFor([&] { return FlagsOf(port.Ask("Q1\r")) == "11000001"; }, 60s));
    ASSERT_EQ(control.Send("mains on"), "ok");
    EXPECT_EQ(FlagsOf(port.Ask("Q1\r")), "00000001");
}

TEST(Qvupssim, ReplacesAStaleLink) {
    test::TempDir dir;
    auto link = dir.File("ups");
    // A dangling link at the path the simulator is told to use; it must replace it rather than
    // fail.
    ASSERT_EQ(::symlink("/dev/pts/nothing-here", link.c_str()), 0);
    test::BackgroundProcess sim({test::BuiltProgram("src/tools/qvupssim/qvupssim"), "--pty", link});
    ASSERT_TRUE(test::WaitFor(
        [&] {
            // readlink adds no terminating zero, so the string is built from the returned length
            // n.
            char target[256];
            auto n = ::readlink(link.c_str(), target, sizeof target);
            return n > 0 && std::string(target, static_cast<size_t>(n)) != "/dev/pts/nothing-here";
        },
        20s));
    SerialClient port(link);
    EXPECT_EQ(port.Ask("I\r"), "#QUORVANE SIM    QVS1000LI  1.0       \r");
}

TEST_F(QvupssimTest, RefusesAControlSocketInUse) {
    test::TempDir dir;
    auto log = dir.File("err");
    // A second instance pointed at the live control socket must exit with 1 without creating its
    // link, and the first instance must still answer afterwards.
    test::BackgroundProcess second({test::BuiltProgram("src/tools/qvupssim/qvupssim"), "--pty",
                                    dir.File("ups"), "--control", m_sim.ControlSocket()},
                                   "", log);
    EXPECT_EQ(second.Wait(20s), 1);
    EXPECT_NE(test::ReadFile(log).find("is in use by another program"), std::string::npos);
    EXPECT_FALSE(Exists(dir.File("ups")));
    EXPECT_EQ(m_control.Send("mains off"), "ok");
}

TEST(Qvupssim, ReplacesAStaleControlSocket) {
    test::TempDir dir;
    auto path = dir.File("control");
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address was zeroed and at most size - 1 bytes are copied, so the path stays
    // zero-terminated.
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // Bound but never listening, then closed: a socket file that no one accepts on, which the
    // simulator must take over.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    test::BackgroundProcess sim({test::BuiltProgram("src/tools/qvupssim/qvupssim"), "--pty",
                                 dir.File("ups"), "--control", path});
    ASSERT_TRUE(test::WaitFor([&] { return Exists(dir.File("ups")); }, 20s));
    UpsSimulatorControl control(path);
    // "received" answers with the count of commands, 0 here since nothing was sent on the link.
    EXPECT_EQ(control.Send("received"), "ok 0");
}

TEST(Qvupssim, RefusesToReplaceAFileThatIsNotALink) {
    test::TempDir dir;
    auto link = dir.File("ups");
    // A regular file at the link path must be left exactly as it was, with exit 1.
    test::WriteFile(link, "keep me");
    auto log = dir.File("err");
    test::BackgroundProcess sim({test::BuiltProgram("src/tools/qvupssim/qvupssim"), "--pty", link},
                                "", log);
    EXPECT_EQ(sim.Wait(20s), 1);
    EXPECT_EQ(test::ReadFile(link), "keep me");
    EXPECT_NE(test::ReadFile(log).find("exists and is not a symbolic link"), std::string::npos);
}

TEST(Qvupssim, UsageErrorsExitWithTwo) {
    for (const auto& args :
         std::vector<std::vector<std::string>>{{}, {"--speed", "0", "--pty", "x"}}) {
        std::vector<std::string> argv{test::BuiltProgram("src/tools/qvupssim/qvupssim")};
        argv.insert(argv.end(), args.begin(), args.end());
        auto result = test::RunProcess(argv);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_NE(result.err.find("usage: qvupssim --pty LINK [--control SOCKET] [--speed N]"),
                  std::string::npos)
            << result.err;
    }
}

}  // namespace
}  // namespace qv
