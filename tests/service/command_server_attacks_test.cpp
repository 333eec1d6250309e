// Attacks on the command server from the network, each answered by the server's own limits.
#include "command_server_fixture.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <string>
#include <vector>

namespace qv {
namespace {

using namespace std::chrono_literals;
using test::PumpedClient;

class CommandServerAttacksTest : public test::CommandServerFixture {
  protected:
    // A second server on the fixture's loop and host, with the limits the test chooses.
    CommandServer& Guarded(const CommandServerLimits& limits) {
        m_guarded = std::make_unique<CommandServer>(io, host, limits);
        EXPECT_EQ(m_guarded->StartServers(0, 0), "");
        return *m_guarded;
    }

    size_t ErrorsStartingWith(std::string_view prefix) const {
        size_t count = 0;
        for (const auto& line : host.log.errors)
            count += line.starts_with(prefix) ? 1 : 0;
        return count;
    }

  private:
    std::unique_ptr<CommandServer> m_guarded;
};

TEST_F(CommandServerAttacksTest, ALoginMadeUnderAnotherPasswordNoLongerCounts) {
    struct Case {
        const char* before;  // the password when the client logged in ("" logs in at once)
        const char* after;
    } cases[] = {{"", "secret"}, {"old", "new"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " -> " + c.after);
        Start(c.before);
        PumpedClient client = *c.before ? ConnectLoggedIn() : Connect();
        host.password = c.after;
        host.calls.clear();
        for (const char* command : {"DATA", "SETEV", "GETEV", "TIMEOUT"}) {
            client.SendLine(command);
            EXPECT_EQ(client.ReadLine(), "500 Not logged") << command;
        }
        client.SendLine("DOWN");
        EXPECT_EQ(ReadLines(client, 3), (std::vector<std::string>{"500 Not logged", "OK", "."}));
        EXPECT_TRUE(host.calls.empty());
        // The new password logs in.
        client.SendLine(std::string("LOGIN ") + c.after);
        EXPECT_EQ(client.ReadLine(), "200 OK");
        client.SendLine("DATA");
        EXPECT_EQ(client.ReadLine(), "200 " + host.lastReply);
        server.StopServers();
    }
}

TEST_F(CommandServerAttacksTest, CloseConnectionsEndsEveryLoginAndKeepsListening) {
    Start("secret");
    PumpedClient first = ConnectLoggedIn();
    PumpedClient second = Connect();
    server.CloseConnections();
    EXPECT_TRUE(first.WaitClosed());
    EXPECT_TRUE(second.WaitClosed());
    EXPECT_EQ(server.ConnectionCount(), 0);
    PumpedClient third = Connect();
    third.SendLine("DATA");
    EXPECT_EQ(third.ReadLine(), "500 Not logged");
}

TEST_F(CommandServerAttacksTest, ConnectionsBeyondTheCapAreClosedAtOnce) {
    CommandServerLimits limits = RoomyLimits();
    limits.maxConnections = 2;
    host.password = "";
    CommandServer& guarded = Guarded(limits);
    PumpedClient first = ConnectTo(guarded.TcpPort());
    PumpedClient second = ConnectTo(guarded.TcpPort());
    PumpedClient refused(guarded.TcpPort(), Pumper());
    EXPECT_TRUE(refused.WaitClosed());
    EXPECT_EQ(guarded.ConnectionCount(), 2);
    EXPECT_EQ(ErrorsStartingWith("Error CMDServerConnect: too many connections"), 1u);

    // Once one has left, the next one is served.
    first.Close();
    EXPECT_TRUE(PumpUntil([&] { return guarded.ConnectionCount() == 1; }));
    PumpedClient next = ConnectTo(guarded.TcpPort());
    next.SendLine("TIMEOUT");
    EXPECT_EQ(next.ReadLine(), "200 0");
}

TEST_F(CommandServerAttacksTest, DescriptorsForTheServiceItselfAreNeverGivenToClients) {
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    host.password = "";
    CommandServer& guarded = Guarded(RoomyLimits());
    // Room for two clients above the reserve.
    rlimit low = saved;
    low.rlim_cur = CommandServer::kDescriptorReserve + 2;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    {
        PumpedClient first = ConnectTo(guarded.TcpPort());
        PumpedClient second = ConnectTo(guarded.TcpPort());
        PumpedClient refused(guarded.TcpPort(), Pumper());
        EXPECT_TRUE(refused.WaitClosed());
        EXPECT_EQ(guarded.ConnectionCount(), 2);
    }
    ::setrlimit(RLIMIT_NOFILE, &saved);
}

TEST_F(CommandServerAttacksTest, IdleConnectionsAreClosedSoonerBeforeLogin) {
    CommandServerLimits limits = RoomyLimits();
    limits.idleBeforeLogin = 100ms;
    limits.idleLoggedIn = 60s;
    limits.idleSweep = 10ms;
    host.password = "secret";
    CommandServer& guarded = Guarded(limits);
    PumpedClient anonymous = ConnectTo(guarded.TcpPort());
    PumpedClient member = ConnectTo(guarded.TcpPort());
    member.SendLine("LOGIN secret");
    EXPECT_EQ(member.ReadLine(), "200 OK");

    EXPECT_TRUE(anonymous.WaitClosed());
    EXPECT_EQ(guarded.ConnectionCount(), 1);
    member.SendLine("DATA");
    EXPECT_EQ(member.ReadLine(), "200 " + host.lastReply);
}

TEST_F(CommandServerAttacksTest, APeerThatKeepsTalkingIsNotIdle) {
    CommandServerLimits limits = RoomyLimits();
    limits.idleBeforeLogin = 300ms;
    limits.idleSweep = 10ms;
    host.password = "secret";
    CommandServer& guarded = Guarded(limits);
    PumpedClient client = ConnectTo(guarded.TcpPort());
    auto end = std::chrono::steady_clock::now() + 900ms;
    while (std::chrono::steady_clock::now() < end) {
        client.SendLine("DATA");
        ASSERT_EQ(client.ReadLine(), "500 Not logged");
        auto pause = std::chrono::steady_clock::now() + 50ms;
        PumpUntil([&] { return std::chrono::steady_clock::now() >= pause; });
    }
    EXPECT_TRUE(client.WaitClosed());  // once it falls silent
}

TEST_F(CommandServerAttacksTest, PasswordGuessesAreLoggedSlowedAndCutOff) {
    CommandServerLimits limits = RoomyLimits();
    limits.peers.failuresBeforeDelay = 2;
    limits.peers.failuresBeforeClose = 4;
    limits.peers.firstDelay = 50ms;
    limits.peers.longestDelay = 80ms;
    host.password = "secret";
    CommandServer& guarded = Guarded(limits);
    PumpedClient client = ConnectTo(guarded.TcpPort());
    std::vector<std::chrono::milliseconds> waited;
    for (int i = 0; i < 4; ++i) {
        auto sent = std::chrono::steady_clock::now();
        client.SendLine("LOGIN guess" + std::to_string(i));
        EXPECT_EQ(client.ReadLine(), "500 Error password");
        waited.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - sent));
    }
    // The third and fourth guesses wait at least their delays (50, then 80 ms: the longest).
    EXPECT_GE(waited[2], 50ms);
    EXPECT_GE(waited[3], 80ms);
    EXPECT_TRUE(client.WaitClosed());
    EXPECT_EQ(
        ErrorsStartingWith("Error CMDServerCommandLoginCommand: wrong password from 127.0.0.1"),
        4u);

    // The address stays marked: a new connection gets one guess, then it is closed too; the
    // right password still logs in and clears the mark.
    PumpedClient again = ConnectTo(guarded.TcpPort());
    again.SendLine("LOGIN guess5");
    EXPECT_EQ(again.ReadLine(), "500 Error password");
    EXPECT_TRUE(again.WaitClosed());
    PumpedClient owner = ConnectTo(guarded.TcpPort());
    owner.SendLine("LOGIN secret");
    EXPECT_EQ(owner.ReadLine(), "200 OK");
    PumpedClient later = ConnectTo(guarded.TcpPort());
    for (int i = 0; i < 2; ++i) {
        later.SendLine("LOGIN wrong");
        EXPECT_EQ(later.ReadLine(), "500 Error password");
    }
    later.SendLine("DATA");
    EXPECT_EQ(later.ReadLine(), "500 Not logged");
}

TEST_F(CommandServerAttacksTest, OnePeerCannotFloodTheLog) {
    CommandServerLimits limits;
    limits.peers.logLinesPerWindow = 5;
    limits.peers.failuresBeforeDelay = 1000;
    limits.peers.failuresBeforeClose = 1000;
    host.password = "secret";
    CommandServer& guarded = Guarded(limits);
    PumpedClient client = ConnectTo(guarded.TcpPort());
    for (int i = 0; i < 50; ++i)
        client.SendLine("LOGIN guess");
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(client.ReadLine(), "500 Error password");
    EXPECT_EQ(host.log.errors.size() + host.log.infos.size(), 6u);
    EXPECT_EQ(ErrorsStartingWith("Error CMDServer: too many log lines from 127.0.0.1"), 1u);
}

}  // namespace
}  // namespace qv
