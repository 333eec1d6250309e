/*
 * Tests opening a serial device with OpenSerialLine, using a pseudo-terminal as the device. It
 * covers the termios settings applied, the dropping of bytes queued before the open, exclusive
 * use, the return of the device's own settings on close, and the error texts for unusable paths.
 * SerialLine is checked as the owner of one descriptor, which it closes when its last owner ends
 * unless Release hands it back. LockFileHolder and ProcessHoldingDevice are checked for naming a
 * living process that holds the port, through a lock file or an open descriptor.
 */
#include "platform/serial_line.h"
#include "platform/parmrk_decoder.h"
#include "support/process.h"
#include "support/pseudo_terminal.h"
#include "support/temp_dir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <filesystem>
#include <utility>

namespace qv {
namespace {

bool IsOpenDescriptor(int fd) {
    // F_GETFD fails only when the number is not an open descriptor, so this tests openness without
    // changing anything.
    return ::fcntl(fd, F_GETFD) != -1;
}

class SerialLineTest : public ::testing::Test {
  protected:
    // Stops the test here if the pseudo-terminal could not be made.
    void SetUp() override { ASSERT_TRUE(m_terminal.Ok()) << "no pseudo-terminal"; }
    test::PseudoTerminal m_terminal;
};

TEST_F(SerialLineTest, SetsTheUpsLineSettings) {
    OpenedSerialLine opened = OpenSerialLine(m_terminal.DevicePath());
    ASSERT_EQ(opened.error, "");
    ASSERT_TRUE(opened.line.IsOpen());
    int fd = opened.line.Fd();

    termios tio{};
    ASSERT_EQ(::tcgetattr(fd, &tio), 0);
    // The expected settings are 2400 baud, eight data bits, no parity, one stop bit and no
    // hardware flow control, with the receiver on and the modem control lines ignored.
    EXPECT_EQ(::cfgetispeed(&tio), static_cast<speed_t>(B2400));
    EXPECT_EQ(::cfgetospeed(&tio), static_cast<speed_t>(B2400));
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(tio.c_cflag & (CREAD | CLOCAL), static_cast<tcflag_t>(CREAD | CLOCAL));
    // INPCK with PARMRK keeps parity and framing errors in the stream as marked bytes. With
    // IGNPAR, IGNBRK, BRKINT and ISTRIP clear, no error byte is dropped, no break becomes a signal
    // and the eighth bit is kept.
    EXPECT_EQ(tio.c_iflag & (INPCK | PARMRK), static_cast<tcflag_t>(INPCK | PARMRK));
    EXPECT_EQ(tio.c_iflag & (IGNPAR | IGNBRK | BRKINT | ISTRIP | IXON | IXOFF | ICRNL), 0u);
    // Raw mode means no line editing, echo, signal characters or output processing. VMIN 1 with
    // VTIME 0 makes a read return as soon as one byte is there.
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);
    EXPECT_EQ(tio.c_cc[VMIN], 1);
    EXPECT_EQ(tio.c_cc[VTIME], 0);

    EXPECT_NE(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    int exclusive = 0;
    // TIOCGEXCL reports whether exclusive mode is set, which refuses further opens of the terminal
    // by non-root processes.
    ASSERT_EQ(::ioctl(fd, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 1);
}

TEST_F(SerialLineTest, PassesBytesUnchangedAfterDroppingStaleOnes) {
    // Bytes that reached the terminal before the port was opened belong to no command of ours.
    int earlier = ::open(m_terminal.DevicePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(earlier, 0);
    ASSERT_TRUE(m_terminal.Send("stale\n"));
    // Waiting until the earlier descriptor sees the bytes makes sure they sit in the input queue
    // before OpenSerialLine runs.
    pollfd arrived{earlier, POLLIN, 0};
    ASSERT_EQ(::poll(&arrived, 1, 5000), 1);

    OpenedSerialLine opened = OpenSerialLine(m_terminal.DevicePath());
    ::close(earlier);
    ASSERT_EQ(opened.error, "");
    // 200 ms without any byte shows that the open discarded what was queued.
    EXPECT_EQ(test::ReadAvailable(opened.line.Fd(), 200), "");

    // A carriage return stays one, a 0xFF comes marked and decodes back to itself.
    const std::string reply = "(230.0 \xFF\r";
    ASSERT_TRUE(m_terminal.Send(reply));
    std::string received = test::ReadAvailable(opened.line.Fd(), 5000);
    // With PARMRK a received 0xFF is read as two 0xFF bytes, so the decoder is needed to get the
    // sent text back. The carriage return passes unchanged because ICRNL is off.
    ParmrkDecoder decoder;
    ParmrkDecoder::Result decoded = decoder.Decode(received);
    EXPECT_EQ(decoded.data, reply);
    EXPECT_EQ(decoded.error, LineError::None);
}

TEST_F(SerialLineTest, IsExclusiveUntilClosed) {
    OpenedSerialLine first = OpenSerialLine(m_terminal.DevicePath());
    ASSERT_EQ(first.error, "");
    OpenedSerialLine second = OpenSerialLine(m_terminal.DevicePath());
    // The second open fails while the first still holds the port, and its line stays closed.
    EXPECT_EQ(second.error, "the port is in use by another program");
    EXPECT_FALSE(second.line.IsOpen());

    first.line = SerialLine();  // closes the device
    OpenedSerialLine third = OpenSerialLine(m_terminal.DevicePath());
    EXPECT_EQ(third.error, "");
    EXPECT_TRUE(third.line.IsOpen());
}

TEST(OpenSerialLine, ReportsWhyADeviceCannotBeUsed) {
    test::TempDir dir;
    test::WriteFile(dir.File("plain-file"), "not a terminal");
    std::filesystem::create_directory(dir.File("directory"));
    struct Case {
        std::string device;
        std::string error;
    } cases[] = {
        {dir.File("missing"), "No such file or directory"},
        {dir.File("plain-file"), "Inappropriate ioctl for device"},
        {dir.File("directory"), "Is a directory"},
        {"", "No such file or directory"},
    };
    // A plain file opens but fails the terminal ioctl, so its text is that of ENOTTY. The empty
    // path already fails at open.
    for (const auto& c : cases) {
        OpenedSerialLine opened = OpenSerialLine(c.device);
        EXPECT_EQ(opened.error, c.error) << c.device;
        EXPECT_FALSE(opened.line.IsOpen()) << c.device;
    }
}

TEST(SerialLine, OwnsItsDescriptorUntilReleased) {
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    {
        SerialLine owner(pipeEnds[0]);
        // After the move the source reports closed, while the descriptor stays open under its new
        // owner.
        SerialLine moved(std::move(owner));
        EXPECT_FALSE(owner.IsOpen());
        EXPECT_EQ(moved.Fd(), pipeEnds[0]);
        EXPECT_TRUE(IsOpenDescriptor(pipeEnds[0]));
    }
    EXPECT_FALSE(IsOpenDescriptor(pipeEnds[0]));  // closed with its last owner

    int kept = -1;
    {
        SerialLine owner(pipeEnds[1]);
        // Release returns the number and leaves the owner closed, so leaving the scope does not
        // close the descriptor.
        kept = owner.Release();
        EXPECT_FALSE(owner.IsOpen());
    }
    EXPECT_EQ(kept, pipeEnds[1]);
    EXPECT_TRUE(IsOpenDescriptor(kept));  // released: the caller closes it
    ::close(kept);
}

// A port tried and left (by the port search) behaves as its own program had set it up.
TEST_F(SerialLineTest, ClosingPutsBackTheSettingsTheDeviceHad) {
    // Gives the device 9600 baud with canonical input and echo through a separate descriptor,
    // settings unlike those OpenSerialLine applies.
    int own = ::open(m_terminal.DevicePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(own, 0);
    termios before{};
    ASSERT_EQ(::tcgetattr(own, &before), 0);
    ::cfsetispeed(&before, B9600);
    ::cfsetospeed(&before, B9600);
    before.c_lflag |= ICANON | ECHO;
    ASSERT_EQ(::tcsetattr(own, TCSANOW, &before), 0);
    ::close(own);
    {
        // The opened line leaves scope at once, and its close must put back the settings found at
        // open.
        OpenedSerialLine opened = OpenSerialLine(m_terminal.DevicePath());
        ASSERT_EQ(opened.error, "");
    }
    own = ::open(m_terminal.DevicePath().c_str(), O_RDWR | O_NOCTTY);
    termios after{};
    ASSERT_EQ(::tcgetattr(own, &after), 0);
    ::close(own);
    EXPECT_EQ(::cfgetospeed(&after), static_cast<speed_t>(B9600));
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO), static_cast<tcflag_t>(ICANON | ECHO));
}

// The UUCP lock files that terminal programs and modem tools leave: a port named in one of a
// living process is refused; a stale one, or one of our own, is not.
TEST_F(SerialLineTest, ALockFileOfALivingProcessKeepsThePortFromUs) {
    test::TempDir locks;
    test::BackgroundProcess sleeper({"/bin/sleep", "60"}, locks.File("out"), locks.File("err"));
    // The lock file is LCK.. followed by the device node's file name, looked for in the directory
    // passed to LockFileHolder.
    const std::string node = std::filesystem::path(m_terminal.DevicePath()).filename().string();
    const std::string lockFile = locks.File("LCK.." + node);
    const int living = sleeper.Pid();
    // The binary form stores the pid as four raw bytes in host order; the HDB form writes it as
    // ASCII digits after leading spaces.
    const int32_t binaryPid = living;
    struct Case {
        const char* name;
        std::string content;  // empty: no lock file
        bool held;
    } cases[] = {
        {"no lock file", "", false},
        {"a living process, in the HDB form", "     " + std::to_string(living) + "\n", true},
        {"a living process, in binary",
         std::string(reinterpret_cast<const char*>(&binaryPid), sizeof binaryPid), true},
        {"a process that has gone", "   4194305\n", false},  // above every possible pid
        {"our own", std::to_string(::getpid()) + "\n", false},
        {"garbage", "none\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without a lock file; remove does nothing when there is none.
        std::filesystem::remove(lockFile);
        if (!c.content.empty())
            test::WriteFile(lockFile, c.content);
        std::string holder = LockFileHolder(m_terminal.DevicePath(), locks.Path());
        // A held port is named by its pid and the lock file path, and every other case gives an
        // empty string.
        EXPECT_EQ(holder.empty(), !c.held) << holder;
        if (c.held) {
            EXPECT_EQ(holder, "process " + std::to_string(living) + " (" + lockFile + ")");
        }
    }
}

TEST_F(SerialLineTest, AnotherProcessHoldingTheDeviceIsNamed) {
    // With no holder, and then with only this process holding the device, nothing is reported.
    EXPECT_EQ(ProcessHoldingDevice(m_terminal.DevicePath()), "");
    int own = ::open(m_terminal.DevicePath().c_str(), O_RDWR | O_NOCTTY);
    EXPECT_EQ(ProcessHoldingDevice(m_terminal.DevicePath()), "") << "this process is no other";
    ::close(own);
    test::TempDir dir;
    // The shell opens the device read-write on descriptor 3, says so on its output, then execs
    // sleep. Sleep keeps descriptor 3 and is the command name reported.
    test::BackgroundProcess holder(
        {"/bin/sh", "-c", "exec 3<>\"$0\"; echo held; exec sleep 60", m_terminal.DevicePath()},
        dir.File("out"), dir.File("err"));
    // Waiting for that line makes sure the descriptor is open before the question is asked.
    ASSERT_TRUE(test::WaitFor([&] { return test::ReadFile(dir.File("out")) == "held\n"; },
                              std::chrono::seconds(10)));
    EXPECT_EQ(ProcessHoldingDevice(m_terminal.DevicePath()),
              "process " + std::to_string(holder.Pid()) + " (sleep)");
    // A path that does not exist gives an empty string rather than an error.
    EXPECT_EQ(ProcessHoldingDevice("/dev/null-missing"), "");
}

}  // namespace
}  // namespace qv
