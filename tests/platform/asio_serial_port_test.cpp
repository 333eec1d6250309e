// The service's serial port on a real asio loop, against a pseudo-terminal standing in for the
// UPS: watched, arrivals come by themselves; unwatched, they wait in the driver for a
// collection.
#include "platform/linux/asio_serial_port.h"

#include "support/pseudo_terminal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace qv {
namespace {

using namespace std::chrono_literals;

class RecordingListener final : public SerialPort::Listener {
  public:
    void OnReceived(std::string_view bytes, LineError error) override {
        received += bytes;
        if (error != LineError::None)
            ++errors;
        if (!collecting)
            ++uncollected;
    }
    void OnLost(const std::string& error) override { lost = error; }

    std::string received;
    int errors = 0;
    // Deliveries that no collection asked for.
    int uncollected = 0;
    bool collecting = false;
    std::string lost;
};

class AsioSerialPortTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(terminal.Ok());
        port.SetListener(&listener);
        ASSERT_EQ(port.Open(terminal.DevicePath()), "");
    }
    // Runs the loop until `done`, at most `limit`.
    template <typename Condition>
    bool RunUntil(Condition done, std::chrono::milliseconds limit = 5s) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            io.run_for(5ms);
            io.restart();
        }
        return done();
    }
    // Collects until `done`, running the loop in between.
    template <typename Condition>
    bool CollectUntil(Condition done) {
        return RunUntil([&] {
            listener.collecting = true;
            port.Collect();
            listener.collecting = false;
            return done();
        });
    }

    asio::io_context io;
    test::PseudoTerminal terminal;
    RecordingListener listener;
    AsioSerialPort port{io};
};

TEST_F(AsioSerialPortTest, AWatchedPortHandsArrivalsOnWithTheirMarksDecoded) {
    ASSERT_TRUE(terminal.Send("(230.0 140.0"));
    // The driver doubles a received 0xFF under PARMRK; it is handed on once.
    ASSERT_TRUE(terminal.Send(" 13.7 \xFF\r"));
    EXPECT_TRUE(RunUntil([&] { return listener.received.size() == 20; })) << listener.received;
    EXPECT_EQ(listener.received, std::string("(230.0 140.0 13.7 \xFF\r", 20));
    EXPECT_EQ(listener.errors, 0);
    EXPECT_TRUE(listener.lost.empty());
}

TEST_F(AsioSerialPortTest, AnUnwatchedPortHandsArrivalsOnOnlyWhenCollected) {
    const std::string reply = "(230.0 140.0 230.0 020 50.0 13.7 35.0 00001001\r";
    port.Watch(false);
    for (char c : reply)
        ASSERT_TRUE(terminal.Send(std::string(1, c)));
    EXPECT_TRUE(CollectUntil([&] { return listener.received.size() == reply.size(); }));
    EXPECT_EQ(listener.received, reply);
    EXPECT_EQ(listener.uncollected, 0);
    // With nothing in the driver a collection hands nothing on.
    listener.collecting = true;
    port.Collect();
    EXPECT_EQ(listener.received, reply);
    EXPECT_TRUE(listener.lost.empty());
}

TEST_F(AsioSerialPortTest, WatchedAgainItHandsArrivalsOnByItself) {
    port.Watch(false);
    port.Watch(true);
    ASSERT_TRUE(terminal.Send("(230\r"));
    EXPECT_TRUE(RunUntil([&] { return listener.received == "(230\r"; })) << listener.received;
    EXPECT_EQ(listener.uncollected, 1);
}

TEST_F(AsioSerialPortTest, AWriteTheLineCannotTakeAtOnceGoesOutWhileThePortIsUnwatched) {
    // More than a terminal buffers: the rest waits for the device to read.
    const std::string big(1 << 18, 'x');
    port.Write(big);
    port.Watch(false);
    EXPECT_TRUE(port.SendInProgress());
    // Bytes that come while the write keeps the line in the wait set are not lost to the watch.
    ASSERT_TRUE(terminal.Send("(230\r"));
    io.poll();
    port.Watch(true);
    size_t taken = 0;
    EXPECT_TRUE(RunUntil([&] {
        taken += test::ReadAvailable(terminal.Master(), 10).size();
        return taken == big.size() && !port.SendInProgress() && listener.received == "(230\r";
    })) << taken
        << " " << listener.received;
    EXPECT_TRUE(listener.lost.empty());
}

TEST_F(AsioSerialPortTest, AWriteReachesTheDevice) {
    port.Write("Q1\r");
    EXPECT_FALSE(port.SendInProgress());
    EXPECT_EQ(test::ReadAvailable(terminal.Master(), 2000), "Q1\r");
}

TEST_F(AsioSerialPortTest, TheDeviceGoingAwayIsFoundWatchedOrAtTheNextCollection) {
    for (bool watched : {true, false}) {
        SCOPED_TRACE(watched);
        test::PseudoTerminal device;
        ASSERT_TRUE(device.Ok());
        listener.lost.clear();
        ASSERT_EQ(port.Open(device.DevicePath()), "");
        port.Watch(watched);
        ::close(device.Master());
        device.ForgetMaster();
        if (watched)
            EXPECT_TRUE(RunUntil([&] { return !listener.lost.empty(); }));
        else
            EXPECT_TRUE(CollectUntil([&] { return !listener.lost.empty(); }));
        EXPECT_FALSE(port.IsOpen());
        port.Write("Q1\r");  // a closed port takes nothing
        EXPECT_FALSE(port.SendInProgress());
    }
}

}  // namespace
}  // namespace qv
