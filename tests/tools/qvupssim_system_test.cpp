/*
 * Covers the simulator's process-level pieces: parsing the command line into Options or an error
 * text, placing and removing the symbolic link that points at the pseudo terminal, and the pseudo
 * terminal itself. ParseOptions returns a variant holding either the options or the error message,
 * and PlaceLink returns an empty string on success or an error text. Link tests run in a temporary
 * directory. The pseudo-terminal test opens the slave as a client would and checks its raw
 * 2400-baud settings and that bytes pass both ways.
 */
#include "platform/serial_line.h"
#include "support/temp_dir.h"
#include "tools/qvupssim/device_link.h"
#include "tools/qvupssim/options.h"
#include "tools/qvupssim/pty.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace qv::sim {
namespace {

using Args = std::vector<std::string>;

TEST(ParseOptions, AcceptsTheDocumentedForms) {
    // Expected values for one command line; version and help default to false when a case leaves
    // them out.
    struct Case {
        Args argv;
        std::string link, control;
        int speed;
        bool version = false;
        bool help = false;
    } cases[] = {
        {{"qvupssim", "--pty", "ups"}, "ups", "", 1},
        {{"qvupssim", "--pty", "a/ups", "--control", "c.sock"}, "a/ups", "c.sock", 1},
        {{"qvupssim", "--speed", "60", "--control", "s", "--pty", "l"}, "l", "s", 60},
        {{"qvupssim", "--version"}, "", "", 1, true},
        {{"qvupssim", "--pty", "l", "--version", "--speed", "2"}, "l", "", 2, true},
        {{"qvupssim", "--help"}, "", "", 1, false, true},
    };
    // Speed is 1 when not given, option order does not matter, and "--version" does not stop later
    // options such as "--speed 2" from being read.
    for (const auto& c : cases) {
        auto parsed = ParseOptions(c.argv);
        // On failure the error text is printed next to the assertion.
        ASSERT_TRUE(std::holds_alternative<Options>(parsed)) << std::get<std::string>(parsed);
        const auto& options = std::get<Options>(parsed);
        EXPECT_EQ(options.link, c.link);
        EXPECT_EQ(options.controlSocket, c.control);
        EXPECT_EQ(options.speed, c.speed);
        EXPECT_EQ(options.version, c.version);
        EXPECT_EQ(options.help, c.help);
    }
}

TEST(ParseOptions, AHidDeviceTakesADescriptorAndIds) {
    // "--ids" is read as hexadecimal vendor and product, and with "--hid" no link path is set.
    auto parsed = ParseOptions({"qvupssim", "--hid", "ups.hex", "--ids", "0764:0501"});
    ASSERT_TRUE(std::holds_alternative<Options>(parsed)) << std::get<std::string>(parsed);
    const auto& options = std::get<Options>(parsed);
    EXPECT_EQ(options.hidDescriptor, "ups.hex");
    EXPECT_EQ(options.vendorId, 0x0764);
    EXPECT_EQ(options.productId, 0x0501);
    EXPECT_EQ(options.link, "");
}

TEST(ParseOptions, RefusesWrongForms) {
    struct Case {
        Args argv;
        const char* reason;
    } cases[] = {
        {{"qvupssim"}, "one of --pty LINK and --hid DESCRIPTOR-FILE is required"},
        {{"qvupssim", "--control", "c"}, "one of --pty LINK and --hid DESCRIPTOR-FILE is required"},
        {{"qvupssim", "--pty", "l", "--hid", "d"},
         "one of --pty LINK and --hid DESCRIPTOR-FILE is required"},
        {{"qvupssim", "--hid", "d", "--ids", "51d:2"}, "--ids needs VVVV:PPPP in hexadecimal"},
        {{"qvupssim", "--pty"}, "--pty needs a value"},
        {{"qvupssim", "--pty", ""}, "--pty needs a value"},
        {{"qvupssim", "--pty", "l", "--speed", "0"}, "--speed needs a whole number of 1 or more"},
        {{"qvupssim", "--pty", "l", "--speed", "fast"},
         "--speed needs a whole number of 1 or more"},
        {{"qvupssim", "--pty", "l", "--speed", "-3"}, "--speed needs a whole number of 1 or more"},
        {{"qvupssim", "--pty", "l", "--baud", "9600"}, "unknown option --baud"},
        {{"qvupssim", "ups"}, "ups needs a value"},
    };
    // The error texts must match exactly: exactly one of --pty and --hid, four hex digits each in
    // --ids ("51d" is too short), a speed of 1 or more, and a bare word is taken as an option
    // lacking a value.
    for (const auto& c : cases) {
        auto parsed = ParseOptions(c.argv);
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << c.reason;
        EXPECT_EQ(std::get<std::string>(parsed), c.reason);
    }
}

class DeviceLinkTest : public ::testing::Test {
  protected:
    // Gives the link target, or an empty string when the path is missing or not a symbolic link,
    // since readlink fails on both.
    std::string Target(const std::string& link) {
        char buffer[512];
        auto n = ::readlink(link.c_str(), buffer, sizeof buffer);
        return n < 0 ? "" : std::string(buffer, static_cast<size_t>(n));
    }

    test::TempDir m_dir;
    // The link path lies inside the temporary directory and does not exist until a test places it.
    std::string m_link = m_dir.File("ups");
};

TEST_F(DeviceLinkTest, PlacesAndReplacesASymbolicLink) {
    // The target need not exist; a dangling link is placed just the same.
    EXPECT_EQ(PlaceLink(m_link, "/dev/pts/998"), "");
    EXPECT_EQ(Target(m_link), "/dev/pts/998");
    // A link left by an earlier run, dangling or not, is replaced.
    EXPECT_EQ(PlaceLink(m_link, m_dir.Path()), "");
    EXPECT_EQ(Target(m_link), m_dir.Path());
}

TEST_F(DeviceLinkTest, RefusesToReplaceAnythingElse) {
    // A regular file at the path is left intact and the error names the path.
    test::WriteFile(m_link, "precious");
    EXPECT_EQ(PlaceLink(m_link, "/dev/pts/998"), m_link + " exists and is not a symbolic link");
    EXPECT_EQ(test::ReadFile(m_link), "precious");
    auto dir = m_dir.File("dir");
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    // A directory is refused too and stays a directory, so Target finds no link there.
    EXPECT_NE(PlaceLink(dir, "/dev/pts/998"), "");
    EXPECT_EQ(Target(dir), "");
}

TEST_F(DeviceLinkTest, ReportsAMissingDirectory) {
    auto link = m_dir.File("missing/ups");
    auto error = PlaceLink(link, "/dev/pts/998");
    // The error starts with the link path followed by ": ", whatever the system reason after it.
    EXPECT_EQ(error.rfind(link + ": ", 0), 0u) << error;
}

TEST_F(DeviceLinkTest, RemovesOnlyItsOwnLink) {
    ASSERT_EQ(PlaceLink(m_link, "/dev/pts/998"), "");
    // Removal checks the target first, so a link pointing elsewhere stays.
    RemoveLink(m_link, "/dev/pts/997");
    EXPECT_EQ(Target(m_link), "/dev/pts/998");
    RemoveLink(m_link, "/dev/pts/998");
    struct stat gone {};
    EXPECT_NE(::lstat(m_link.c_str(), &gone), 0);
    // A regular file with the same name is not removed either.
    test::WriteFile(m_link, "x");
    RemoveLink(m_link, "/dev/pts/998");
    EXPECT_EQ(test::ReadFile(m_link), "x");
}

TEST(PseudoTerminal, SlaveIsRawAt2400BaudAndCarriesBytesBothWays) {
    // Open returns an empty string on success; ReleaseMaster hands the master descriptor to the
    // test, which closes it at the end.
    PseudoTerminal pty;
    ASSERT_EQ(pty.Open(), "");
    int master = pty.ReleaseMaster();
    ASSERT_GE(master, 0);
    int client = ::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(client, 0) << pty.SlavePath();
    termios settings{};
    ASSERT_EQ(::tcgetattr(client, &settings), 0);
    // Raw mode: no line editing, echo, carriage-return translation or flow control, so "\r", NUL
    // and 0xFF pass unchanged.
    EXPECT_EQ(settings.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_EQ(settings.c_iflag & (ICRNL | IXON), 0u);
    EXPECT_EQ(::cfgetospeed(&settings), static_cast<speed_t>(B2400));

    // Waits up to five seconds and returns a marker text instead of failing, so a timeout or read
    // error shows up in the comparison.
    auto readSome = [](int fd) {
        pollfd p{fd, POLLIN, 0};
        char buffer[64];
        if (::poll(&p, 1, 5000) != 1)
            return std::string("(nothing)");
        auto n = ::read(fd, buffer, sizeof buffer);
        return n <= 0 ? std::string("(error)") : std::string(buffer, static_cast<size_t>(n));
    };
    ASSERT_EQ(::write(client, "Q1\r", 3), 3);
    EXPECT_EQ(readSome(master), "Q1\r");
    ASSERT_EQ(::write(master, "(\r\n\0\xFF", 5), 5);
    EXPECT_EQ(readSome(client), std::string("(\r\n\0\xFF", 5));

    // Nobody but the client holds the slave (no other program seems to use the port), and its
    // end leaves the line to the next client with the same settings.
    EXPECT_EQ(ProcessHoldingDevice(pty.SlavePath()), "");
    ::close(client);
    // Reopening after the first client closed must find the same speed and raw settings.
    client = ::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(client, 0);
    termios again{};
    ASSERT_EQ(::tcgetattr(client, &again), 0);
    EXPECT_EQ(::cfgetospeed(&again), static_cast<speed_t>(B2400));
    EXPECT_EQ(again.c_lflag & (ICANON | ECHO), 0u);
    ASSERT_EQ(::write(client, "I\r", 2), 2);
    EXPECT_EQ(readSome(master), "I\r");
    ::close(client);
    ::close(master);
}

}  // namespace
}  // namespace qv::sim
