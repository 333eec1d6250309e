#include "platform/linux/asio_serial_port.h"

#include "platform/linux/asio_scheduler.h"
#include "support/pseudo_terminal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <asio/steady_timer.hpp>
#include <chrono>
#include <string>
#include <thread>

namespace qv {
namespace {

using namespace std::chrono_literals;

class RecordingListener final : public SerialPort::Listener {
  public:
    void OnReceived(std::string_view bytes, LineError) override {
        received += bytes;
        ++deliveries;
    }
    void OnLost(const std::string& error) override { lost = error; }
    std::string received;
    int deliveries = 0;
    std::string lost;
};

// The port on a real loop, fed through a pseudo-terminal a byte at a time at 2400 baud, as a
// UPS sends its reply.
class AsioSerialPortTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(terminal.Ok());
        port.SetListener(&listener);
        ASSERT_EQ(port.Open(terminal.DevicePath()), "");
    }
    // Sends each byte 4 ms after the previous one from a thread, running the loop meanwhile;
    // gives how long the sending took.
    std::chrono::milliseconds SendPaced(const std::string& reply) {
        auto start = std::chrono::steady_clock::now();
        std::thread sender([&] {
            for (char c : reply) {
                terminal.Send(std::string(1, c));
                std::this_thread::sleep_for(4ms);
            }
        });
        RunUntil([&] { return listener.received.size() >= reply.size(); }, 5s);
        sender.join();
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
    }
    template <typename Condition>
    void RunUntil(Condition done, std::chrono::milliseconds limit) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            io.run_for(5ms);
            io.restart();
        }
    }

    asio::io_context io;
    AsioScheduler scheduler{io, TimeScale(1)};
    test::PseudoTerminal terminal;
    RecordingListener listener;
    AsioSerialPort port{io, scheduler};
};

TEST_F(AsioSerialPortTest, AReplyArrivingByteByByteIsDeliveredWholeInAFewGoes) {
    const std::string reply = "(230.0 140.0 230.0 020 50.0 13.7 35.0 00001001\r";
    auto took = SendPaced(reply);
    EXPECT_EQ(listener.received, reply);
    // Every delivery after the first gathers for 50 ms, so the reply comes in about one
    // delivery per 50 ms it took however the machine schedules the sender, not one a byte.
    EXPECT_LE(listener.deliveries, 2 + took / kSerialGatherTime)
        << "bytes delivered one at a time over " << took.count() << " ms";
    EXPECT_TRUE(listener.lost.empty());
}

TEST_F(AsioSerialPortTest, AWriteWhileGatheringGoesOutAndReadingGoesOn) {
    terminal.Send("(");
    RunUntil([&] { return !listener.received.empty(); }, 2s);
    ASSERT_EQ(listener.received, "(");
    port.Write("Q1\r");  // the port is gathering now
    RunUntil([&] { return !port.SendInProgress(); }, 2s);
    EXPECT_EQ(test::ReadAvailable(terminal.Master(), 1000), "Q1\r");
    terminal.Send("230\r");
    RunUntil([&] { return listener.received.size() >= 5; }, 2s);
    EXPECT_EQ(listener.received, "(230\r");
}

TEST_F(AsioSerialPortTest, AHangUpWhileGatheringLosesThePort) {
    terminal.Send("(");
    RunUntil([&] { return !listener.received.empty(); }, 2s);
    ::close(terminal.Master());  // the device goes away with the port out of the wait set
    terminal.ForgetMaster();
    RunUntil([&] { return !listener.lost.empty(); }, 2s);
    EXPECT_FALSE(listener.lost.empty());
    EXPECT_FALSE(port.IsOpen());
}

}  // namespace
}  // namespace qv
