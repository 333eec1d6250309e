// The manager's serial port on the Qt loop against a pseudo-terminal standing in for the UPS.
#include "manager/qt_serial_port.h"

#include "manager/qt_loop.h"
#include "support/pseudo_terminal.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace qv {
namespace {

using test::RunUntil;

// Records each delivery from the port: the bytes are appended to received, a delivery flagged with
// any line error adds one to errors, and a delivery that arrives while collecting is false adds
// one to uncollected. OnLost keeps every loss message in order.
class RecordingListener final : public SerialPort::Listener {
  public:
    void OnReceived(std::string_view bytes, LineError error) override {
        received.append(bytes);
        if (error != LineError::None)
            ++errors;
        if (!collecting)
            ++uncollected;
    }
    void OnLost(const std::string& error) override { lost.push_back(error); }

    std::string received;
    int errors = 0;
    // Deliveries that no collection asked for.
    int uncollected = 0;
    // A test sets this only around its own Collect call, so any delivery outside that window
    // counts as uncollected.
    bool collecting = false;
    std::vector<std::string> lost;
};

class QtSerialPortTest : public ::testing::Test {
  protected:
    // The test stops here if no pseudo-terminal could be made. An empty string from Open means the
    // port opened on the terminal's device path.
    void SetUp() override {
        ASSERT_TRUE(terminal.Ok()) << "no pseudo-terminal";
        port.SetListener(&listener);
        ASSERT_EQ(port.Open(terminal.DevicePath()), "");
    }

    test::PseudoTerminal terminal;
    RecordingListener listener;
    // Declared last, so the port is destroyed before the listener it reports to and the terminal
    // it reads.
    QtSerialPort port;
};

TEST_F(QtSerialPortTest, BytesFromTheDeviceReachTheListenerWithTheirMarksDecoded) {
    ASSERT_TRUE(terminal.Send("(230.0 140.0"));
    // The driver doubles a received 0xFF under PARMRK; it is handed on once.
    ASSERT_TRUE(terminal.Send(" 13.7 \xFF\r"));
    // 20 is the 12 bytes of "(230.0 140.0" plus the 8 of " 13.7 \xFF\r". Reaching exactly that
    // length shows the doubled 0xFF came through as one byte.
    EXPECT_TRUE(RunUntil([&] { return listener.received.size() == 20; })) << listener.received;
    EXPECT_EQ(listener.received, std::string("(230.0 140.0 13.7 \xFF\r", 20));
    EXPECT_EQ(listener.errors, 0);
    EXPECT_TRUE(listener.lost.empty());
}

TEST_F(QtSerialPortTest, UnwatchedArrivalsWaitForACollectionWatchedAgainTheyComeByThemselves) {
    // With watching off, arrivals are not delivered on their own. Each turn of the loop below
    // calls Collect inside the collecting window, and the check after it shows nothing came
    // outside that window.
    port.Watch(false);
    ASSERT_TRUE(terminal.Send("(230.0\r"));
    EXPECT_TRUE(RunUntil([&] {
        listener.collecting = true;
        port.Collect();
        listener.collecting = false;
        return listener.received == "(230.0\r";
    })) << listener.received;
    EXPECT_EQ(listener.uncollected, 0);
    port.Watch(true);
    ASSERT_TRUE(terminal.Send("#X\r"));
    EXPECT_TRUE(RunUntil([&] { return listener.received == "(230.0\r#X\r"; })) << listener.received;
    // After Watch(true) the "#X\r" delivery comes without any Collect, and the test expects it as
    // exactly one delivery.
    EXPECT_EQ(listener.uncollected, 1);
}

TEST_F(QtSerialPortTest, AWriteReachesTheDevice) {
    port.Write("Q1\r");
    // A write this short is taken by the terminal at once, so nothing is left pending.
    EXPECT_FALSE(port.SendInProgress());
    EXPECT_EQ(test::ReadAvailable(terminal.Master(), 2000), "Q1\r");
}

TEST_F(QtSerialPortTest, AWriteTheLineCannotTakeAtOnceStaysPendingUntilItIsTaken) {
    // More than a terminal buffers: the rest waits for the device to read.
    const std::string big(1 << 18, 'x');
    port.Write(big);
    EXPECT_TRUE(port.SendInProgress());
    size_t taken = 0;
    EXPECT_TRUE(RunUntil([&] {
        // Draining the master end on each turn makes room for the port to send the rest. The loop
        // ends only when every byte has arrived and the port no longer reports a send in progress.
        taken += test::ReadAvailable(terminal.Master(), 10).size();
        return taken == big.size() && !port.SendInProgress();
    })) << taken;
    EXPECT_TRUE(listener.lost.empty());
}

TEST_F(QtSerialPortTest, TheDeviceGoingAwayClosesThePortAndTellsTheListener) {
    ::close(terminal.Master());
    terminal.ForgetMaster();
    EXPECT_TRUE(RunUntil([&] { return !listener.lost.empty(); }));
    EXPECT_FALSE(port.IsOpen());
    port.Write("Q1\r");  // a closed port takes nothing
    EXPECT_FALSE(port.SendInProgress());
}

TEST_F(QtSerialPortTest, APortThatCannotBeOpenedGivesTheSystemsMessageAndStaysClosed) {
    // Appending "-missing" gives a path that does not exist, so Open returns the system's message.
    EXPECT_NE(port.Open(terminal.DevicePath() + "-missing"), "");
    EXPECT_FALSE(port.IsOpen());
}

}  // namespace
}  // namespace qv
