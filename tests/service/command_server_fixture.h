#pragma once

#include "fake_command_host.h"
#include "pumped_client.h"
#include "service/command_server/command_server.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <asio/io_context.hpp>

#include <functional>
#include <string>
#include <vector>

namespace qv::test {

// Where the tests' servers listen.
inline const std::vector<asio::ip::address> kLoopback{asio::ip::make_address("127.0.0.1")};

// A command server on the test's own thread: its loop runs whenever a client waits (Pump), so
// the fake host is only ever touched by this thread.
class CommandServerFixture : public ::testing::Test {
  protected:
    static constexpr const char* kPeer = "127.0.0.1";

    CommandServerFixture() { host.programPath = home.Path() + "/"; }

    void Start(const std::string& password = "secret") {
        host.password = password;
        ASSERT_EQ(server.StartServers(0, 0, kLoopback), "");
        ASSERT_NE(server.TcpPort(), 0);
    }

    void Pump() {
        if (io.stopped())
            io.restart();
        io.poll();
    }
    std::function<void()> Pumper() {
        return [this] { Pump(); };
    }
    bool PumpUntil(const std::function<bool()>& condition) {
        return test::PumpUntil(Pumper(), condition);
    }

    // A connection whose greeting has been read.
    PumpedClient Connect() { return ConnectTo(server.TcpPort()); }
    PumpedClient ConnectTo(uint16_t port, const char* from = "127.0.0.1") {
        PumpedClient client(port, Pumper(), from);
        EXPECT_TRUE(client.Connected());
        EXPECT_EQ(client.ReadLine(), "200 Welcome to Server UPS ");
        return client;
    }
    PumpedClient ConnectLoggedIn() {
        PumpedClient client = Connect();
        client.SendLine("LOGIN " + host.password);
        EXPECT_EQ(client.ReadLine(), "200 OK");
        return client;
    }

    std::vector<std::string> ReadLines(PumpedClient& client, size_t count) {
        std::vector<std::string> lines;
        for (size_t i = 0; i < count; ++i)
            lines.push_back(client.ReadLine().value_or("<connection ended>"));
        return lines;
    }

    // An unknown word and its two reply lines: everything sent before has been handled.
    void Sync(PumpedClient& client) {
        client.SendLine("SYNC");
        EXPECT_EQ(client.ReadLine(), "400-Unknown Command");
        EXPECT_EQ(client.ReadLine(), "400 SYNC");
    }

    // The information lines logged from index `from` on.
    std::vector<std::string> LogsFrom(size_t from) const {
        const auto& infos = host.log.infos;
        return {infos.begin() + static_cast<std::ptrdiff_t>(std::min(from, infos.size())),
                infos.end()};
    }

    // The default limits, but with room in the log and in the slots for every line and every
    // connection of a test's many clients from the one loopback address.
    static NetworkGuard::Policy RoomyPolicy() {
        NetworkGuard::Policy policy;
        policy.log.linesPerAddress = 1 << 20;
        policy.log.linesInAll = 1 << 20;
        policy.slots.perAddress = 1 << 20;
        return policy;
    }

    TempDir home;
    asio::io_context io;
    FakeCommandHost host;
    NetworkGuard guard{host.log, RoomyPolicy()};
    CommandServer server{io, host, guard};
};

}  // namespace qv::test
