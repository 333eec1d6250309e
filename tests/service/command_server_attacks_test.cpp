// Attacks on the command server from the network, each answered by the limits the service's
// network servers share. Clients come from several loopback addresses (all of 127.0.0.0/8 is
// the machine's own), so that each address's share can be seen.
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

// Adds to the fixture a second server whose limits and guard policy each test picks, and helpers
// that read the fake host's error log and run the loop for a set time.
class CommandServerAttacksTest : public test::CommandServerFixture {
  protected:
    // A second server on the fixture's loop and host, with the limits the test chooses.
    CommandServer& Guarded(const CommandServerLimits& limits,
                           const NetworkGuard::Policy& policy = RoomyPolicy()) {
        // The previous server is destroyed first, so it never outlives the guard it was built
        // with, which the next line replaces.
        m_guarded.reset();
        // A fresh guard per call means failure counts, slot counts and held-back log lines start
        // from zero for the new server; it writes to the host's log, where ErrorsStartingWith
        // looks.
        m_guard = std::make_unique<NetworkGuard>(host.log, policy);
        // Built on the fixture's io and host, so the fixture's Pump drives this server too.
        m_guarded = std::make_unique<CommandServer>(io, host, *m_guard, limits);
        // Zero ports let the system choose, and TcpPort reports the chosen one; an empty string is
        // the success reply, as in the fixture's Start.
        EXPECT_EQ(m_guarded->StartServers(0, 0, test::kLoopback), "");
        return *m_guarded;
    }
    // Lets a test call Tick on the current server's guard with a time hours ahead, which ends its
    // log window at once.
    NetworkGuard& GuardInUse() { return *m_guard; }

    // Matches by prefix because logged lines may carry more text; a count rather than a bool lets
    // tests demand exactly one line.
    size_t ErrorsStartingWith(std::string_view prefix) const {
        size_t count = 0;
        for (const auto& line : host.log.errors)
            count += line.starts_with(prefix) ? 1 : 0;
        return count;
    }

    // Waits `period` while the server's loop runs.
    void PumpFor(std::chrono::milliseconds period) {
        // Unlike a sleep, this keeps polling the loop, so the server accepts, reads, answers and
        // runs its idle sweeps during the wait.
        auto end = std::chrono::steady_clock::now() + period;
        PumpUntil([&] { return std::chrono::steady_clock::now() >= end; });
    }

  private:
    std::unique_ptr<NetworkGuard> m_guard;
    // Declared after m_guard, so at teardown it is destroyed before the guard it was built with.
    std::unique_ptr<CommandServer> m_guarded;
};

// Each case logs in under the first password, then changes the host's password; every later
// command must be refused as if there had been no login.
TEST_F(CommandServerAttacksTest, ALoginMadeUnderAnotherPasswordNoLongerCounts) {
    struct Case {
        const char* before;  // the password when the client logged in ("" logs in at once)
        const char* after;
    } cases[] = {{"", "secret"}, {"old", "new"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " -> " + c.after);
        Start(c.before);
        // With an empty password no LOGIN is needed, so Connect alone gives the starting state.
        PumpedClient client = *c.before ? ConnectLoggedIn() : Connect();
        host.password = c.after;
        // Cleared so that a host call made by any refused command would show after Sync.
        host.calls.clear();
        for (const char* command : {"DATA", "SETEV", "GETEV", "TIMEOUT", "DOWN", "TEST"}) {
            client.SendLine(command);
            EXPECT_EQ(client.ReadLine(), "500 Not logged") << command;
        }
        Sync(client);  // no "OK" block after a refusal
        EXPECT_TRUE(host.calls.empty());
        // The new password logs in.
        client.SendLine(std::string("LOGIN ") + c.after);
        EXPECT_EQ(client.ReadLine(), "200 OK");
        client.SendLine("DATA");
        // A logged-in DATA is answered with the host's last reply after "200 ".
        EXPECT_EQ(client.ReadLine(), "200 " + host.lastReply);
        // Stopped so the next case's Start can open the listeners again.
        server.StopServers();
    }
}

// Both the logged-in and the anonymous connection are dropped while the listener stays, and a
// login does not carry over to a later connection from the same address.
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

// Each client comes from its own address and RoomyPolicy leaves per-address slots far wider, so
// only maxConnections can refuse the third.
TEST_F(CommandServerAttacksTest, ConnectionsBeyondTheCapAreClosedAtOnce) {
    CommandServerLimits limits;
    limits.maxConnections = 2;
    host.password = "";
    CommandServer& guarded = Guarded(limits);
    PumpedClient first = ConnectTo(guarded.TcpPort());
    PumpedClient second = ConnectTo(guarded.TcpPort(), "127.0.0.2");
    // Made directly rather than through ConnectTo, which would expect a greeting a refused
    // connection never gets; the Pumper runs the loop while it waits.
    PumpedClient refused(guarded.TcpPort(), Pumper(), "127.0.0.3");
    EXPECT_TRUE(refused.WaitClosed());
    EXPECT_EQ(guarded.ConnectionCount(), 2);
    EXPECT_EQ(ErrorsStartingWith("Error CMDServerConnect: too many connections, closed the one "
                                 "from 127.0.0.3"),
              1u);

    // Once one has left, the next one is served.
    first.Close();
    // Waits until the server has seen the close; connecting earlier could still meet the cap.
    EXPECT_TRUE(PumpUntil([&] { return guarded.ConnectionCount() == 1; }));
    PumpedClient next = ConnectTo(guarded.TcpPort());
    next.SendLine("TIMEOUT");
    EXPECT_EQ(next.ReadLine(), "200 0");
}

// Two slots per address; the one-hour log window keeps held-back lines from being summed until the
// Tick below.
TEST_F(CommandServerAttacksTest, OneAddressHoldsAFewSlotsAndItsRefusalsAreLoggedOnceAMinute) {
    NetworkGuard::Policy policy = RoomyPolicy();
    policy.slots.perAddress = 2;
    policy.log.window = 1h;
    host.password = "";
    CommandServer& guarded = Guarded({}, policy);
    PumpedClient first = ConnectTo(guarded.TcpPort());
    PumpedClient second = ConnectTo(guarded.TcpPort());
    for (int i = 0; i < 4; ++i) {
        PumpedClient refused(guarded.TcpPort(), Pumper());
        EXPECT_TRUE(refused.WaitClosed()) << i;
    }
    // Another address is served.
    PumpedClient other = ConnectTo(guarded.TcpPort(), "127.0.0.2");
    other.SendLine("TIMEOUT");
    EXPECT_EQ(other.ReadLine(), "200 0");
    EXPECT_EQ(guarded.ConnectionCount(), 3);

    EXPECT_EQ(ErrorsStartingWith("Error CMDServerConnect: too many connections from 127.0.0.1"),
              1u);
    // The refusals held back are counted once the minute is over.
    GuardInUse().Tick(std::chrono::steady_clock::now() + 2h);
    // Two hours on is past the window, so the guard writes one summary of the three held-back
    // refusals.
    EXPECT_EQ(ErrorsStartingWith("Error CMDServer: 3 log lines caused by the network were held "
                                 "back (0 failed logins, 3 refused connections) from 1 addresses, "
                                 "most from 127.0.0.1 (3)"),
              1u)
        << ::testing::PrintToString(host.log.errors);
}

// Four connections in all with one kept for logged-in clients leaves three for anonymous ones; a
// newer anonymous connection closes the oldest instead of being refused.
TEST_F(CommandServerAttacksTest, AClientWithThePasswordGetsInWhateverTheOthersHold) {
    CommandServerLimits limits;
    limits.maxConnections = 4;  // one of them kept for logged-in clients
    host.password = "secret";
    CommandServer& guarded = Guarded(limits);
    // Connections that never log in, from many addresses, fill their part and push each other
    // out.
    std::vector<PumpedClient> squatters;
    for (int i = 10; i < 16; ++i) {
        std::string from = "127.0.0." + std::to_string(i);
        squatters.push_back(ConnectTo(guarded.TcpPort(), from.c_str()));
        ASSERT_TRUE(PumpUntil([&] { return guarded.ConnectionCount() <= 3; }));
    }
    EXPECT_TRUE(squatters.front().WaitClosed());
    EXPECT_EQ(ErrorsStartingWith("Error CMDServerConnect: closed the connection from 127.0.0.10, "
                                 "which had not logged in, to make room for a newer one"),
              1u);

    PumpedClient owner = ConnectTo(guarded.TcpPort(), "127.0.0.2");
    owner.SendLine("LOGIN secret");
    ASSERT_EQ(owner.ReadLine(), "200 OK");
    // Six more anonymous clients are each greeted, yet the logged-in owner keeps its connection
    // and is answered below.
    for (int i = 20; i < 26; ++i) {
        std::string from = "127.0.0." + std::to_string(i);
        squatters.push_back(ConnectTo(guarded.TcpPort(), from.c_str()));
    }
    owner.SendLine("TIMEOUT");
    EXPECT_EQ(owner.ReadLine(), "200 0");
    EXPECT_LE(guarded.ConnectionCount(), 4);
}

TEST_F(CommandServerAttacksTest, DescriptorsForTheServiceItselfAreNeverGivenToClients) {
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    host.password = "";
    // Started before the limit is lowered, so its listening sockets already exist.
    CommandServer& guarded = Guarded({});
    // Room for two clients above the reserve.
    rlimit low = saved;
    low.rlim_cur = CommandServer::kDescriptorReserve + 2;
    // Only the soft limit changes; the hard limit stays, so the soft one can be raised back to the
    // saved value at the end.
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    {
        PumpedClient first = ConnectTo(guarded.TcpPort());
        PumpedClient second = ConnectTo(guarded.TcpPort());
        PumpedClient refused(guarded.TcpPort(), Pumper());
        // The third is closed rather than given a reserved descriptor.
        EXPECT_TRUE(refused.WaitClosed());
        EXPECT_EQ(guarded.ConnectionCount(), 2);
    }
    ::setrlimit(RLIMIT_NOFILE, &saved);
}

// The 10 ms sweep closes a connection idle past its limit, 100 ms before login and 60 s after, so
// only the anonymous connection goes during the test.
TEST_F(CommandServerAttacksTest, IdleConnectionsAreClosedSoonerBeforeLogin) {
    CommandServerLimits limits;
    limits.idleBeforeLogin = 100ms;
    limits.idleLoggedIn = 60s;
    limits.idleSweep = 10ms;
    host.password = "secret";
    CommandServer& guarded = Guarded(limits);
    PumpedClient anonymous = ConnectTo(guarded.TcpPort());
    PumpedClient member = ConnectTo(guarded.TcpPort());
    member.SendLine("LOGIN secret");
    EXPECT_EQ(member.ReadLine(), "200 OK");

    // Closed while the logged-in connection, idle just as long, stays and is still served.
    EXPECT_TRUE(anonymous.WaitClosed());
    EXPECT_EQ(guarded.ConnectionCount(), 1);
    member.SendLine("DATA");
    EXPECT_EQ(member.ReadLine(), "200 " + host.lastReply);
}

// Each case sends its bytes every 50 ms for up to 900 ms, three idle periods of 300 ms; only a
// command the client may run counts as activity, so partial, blank, empty and refused lines end as
// idle.
TEST_F(CommandServerAttacksTest, OnlyCommandsTheClientMayRunKeepItsConnectionOpen) {
    struct Case {
        const char* name;
        const char* sent;  // every 50 ms
        bool logIn;
        bool staysOpen;
    } cases[] = {
        {"a byte without a line end", "D", false, false},
        {"a blank line", " \r\n", false, false},
        {"an empty line", "\r\n", false, false},
        {"a refused command", "DATA\r\n", false, false},
        {"an allowed command before login", "Help\r\n", false, true},
        {"a command after login", "TIMEOUT\r\n", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CommandServerLimits limits;
        limits.idleBeforeLogin = 300ms;
        limits.idleLoggedIn = 300ms;
        limits.idleSweep = 10ms;
        host.password = "secret";
        // A fresh server per case, so an earlier case's connection and counts do not carry over.
        CommandServer& guarded = Guarded(limits);
        PumpedClient client = ConnectTo(guarded.TcpPort());
        if (c.logIn) {
            client.SendLine("LOGIN secret");
            ASSERT_EQ(client.ReadLine(), "200 OK");
        }
        auto end = std::chrono::steady_clock::now() + 900ms;
        // Stops early once the server has closed the connection.
        while (std::chrono::steady_clock::now() < end && guarded.ConnectionCount() == 1) {
            client.Send(c.sent);
            PumpFor(50ms);
        }
        EXPECT_EQ(guarded.ConnectionCount() == 1, c.staysOpen);
    }
}

// The first two wrong passwords are answered at once, the third waits 50 ms, the fourth is capped
// at 80 ms, and after four the connection is closed.
TEST_F(CommandServerAttacksTest, PasswordGuessesAreLoggedSlowedAndCutOff) {
    NetworkGuard::Policy policy = RoomyPolicy();
    policy.logins.failuresBeforeDelay = 2;
    policy.logins.failuresBeforeClose = 4;
    policy.logins.firstDelay = 50ms;
    policy.logins.longestDelay = 80ms;
    host.password = "secret";
    CommandServer& guarded = Guarded({}, policy);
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
    // Lower bounds only: the loop and scheduling can only add to the measured time.
    EXPECT_GE(waited[3], 80ms);
    // Four failures reach failuresBeforeClose, so the connection ends after the fourth answer.
    EXPECT_TRUE(client.WaitClosed());
    EXPECT_EQ(
        ErrorsStartingWith("Error CMDServerCommandLoginCommand: wrong password from 127.0.0.1"),
        4u);

    // The address stays marked: a new connection gets one guess, then it is closed too; the
    // right password still logs in and clears the mark.
    PumpedClient again = ConnectTo(guarded.TcpPort());
    // One wrong password on a new connection already closes it, since the address's count outlived
    // its connection.
    again.SendLine("LOGIN guess5");
    EXPECT_EQ(again.ReadLine(), "500 Error password");
    EXPECT_TRUE(again.WaitClosed());
    PumpedClient owner = ConnectTo(guarded.TcpPort());
    owner.SendLine("LOGIN secret");
    EXPECT_EQ(owner.ReadLine(), "200 OK");
    PumpedClient later = ConnectTo(guarded.TcpPort());
    // Two failures after the reset stay under the close limit, so the connection stays open but
    // unlogged.
    for (int i = 0; i < 2; ++i) {
        later.SendLine("LOGIN wrong");
        EXPECT_EQ(later.ReadLine(), "500 Error password");
    }
    later.SendLine("DATA");
    EXPECT_EQ(later.ReadLine(), "500 Not logged");
}

// One failure delays the next login by 300 ms, long enough to open a second connection meanwhile.
TEST_F(CommandServerAttacksTest, AnAddressHasOneLoginUnderWayAtATime) {
    NetworkGuard::Policy policy = RoomyPolicy();
    policy.logins.failuresBeforeDelay = 1;
    policy.logins.firstDelay = 300ms;
    policy.logins.longestDelay = 300ms;
    host.password = "secret";
    CommandServer& guarded = Guarded({}, policy);
    PumpedClient guesser = ConnectTo(guarded.TcpPort());
    guesser.SendLine("LOGIN guess");
    ASSERT_EQ(guesser.ReadLine(), "500 Error password");
    guesser.SendLine("LOGIN guess2");  // waits its delay
    // Gives the server time to read the second guess and begin its delay before the parallel
    // connection arrives.
    PumpFor(20ms);

    // A parallel connection of the same address is refused without its password being tried,
    // even the right one; another address is not held up.
    PumpedClient parallel = ConnectTo(guarded.TcpPort());
    parallel.SendLine("LOGIN secret");
    // Refused with the wrong-password reply, although the password is right.
    EXPECT_EQ(parallel.ReadLine(), "500 Error password");
    PumpedClient other = ConnectTo(guarded.TcpPort(), "127.0.0.2");
    other.SendLine("LOGIN secret");
    EXPECT_EQ(other.ReadLine(), "200 OK");
    EXPECT_EQ(ErrorsStartingWith("Error CMDServerCommandLoginCommand: login from 127.0.0.1 "
                                 "refused untried"),
              1u);

    // Once the waiting login has its answer, the address may try again.
    EXPECT_EQ(guesser.ReadLine(), "500 Error password");
    // The refusal left the parallel connection open, and now the same connection logs in.
    parallel.SendLine("LOGIN secret");
    EXPECT_EQ(parallel.ReadLine(), "200 OK");
}

// The guesser's connection closes while its correct password waits; the pending login must not
// stay counted, or the next one from the address would be refused untried.
TEST_F(CommandServerAttacksTest, ALoginWhoseConnectionEndsWhileItWaitsHoldsNothingUp) {
    NetworkGuard::Policy policy = RoomyPolicy();
    policy.logins.failuresBeforeDelay = 1;
    policy.logins.firstDelay = 200ms;
    policy.logins.longestDelay = 200ms;
    host.password = "secret";
    CommandServer& guarded = Guarded({}, policy);
    {
        PumpedClient guesser = ConnectTo(guarded.TcpPort());
        guesser.SendLine("LOGIN guess");
        ASSERT_EQ(guesser.ReadLine(), "500 Error password");
        guesser.SendLine("LOGIN secret");  // waits its delay
        PumpFor(20ms);
    }
    // The server notices the end once the wait is over, and frees the slot and the login.
    ASSERT_TRUE(PumpUntil([&] { return guarded.ConnectionCount() == 0; }));
    // Same address, new connection: the login goes through, so nothing was left pending.
    PumpedClient next = ConnectTo(guarded.TcpPort());
    next.SendLine("LOGIN secret");
    EXPECT_EQ(next.ReadLine(), "200 OK");
    EXPECT_EQ(ErrorsStartingWith("Error CMDServerCommandLoginCommand: login from 127.0.0.1 "
                                 "refused untried"),
              0u);
}

// Three failures per hour across all addresses; once they are spent, even the right password from
// an untouched address is refused.
TEST_F(CommandServerAttacksTest, FailuresOfAllAddressesTogetherHaveABudgetAMinute) {
    NetworkGuard::Policy policy = RoomyPolicy();
    policy.logins.failuresPerWindow = 3;
    policy.logins.window = 1h;
    host.password = "secret";
    CommandServer& guarded = Guarded({}, policy);
    for (int i = 10; i < 13; ++i) {
        std::string from = "127.0.0." + std::to_string(i);
        PumpedClient guesser = ConnectTo(guarded.TcpPort(), from.c_str());
        guesser.SendLine("LOGIN guess");
        EXPECT_EQ(guesser.ReadLine(), "500 Error password");
    }
    PumpedClient owner = ConnectTo(guarded.TcpPort(), "127.0.0.2");
    owner.SendLine("LOGIN secret");
    // The connection stays unlogged despite the right password.
    EXPECT_EQ(owner.ReadLine(), "500 Error password");
    owner.SendLine("DATA");
    EXPECT_EQ(owner.ReadLine(), "500 Not logged");
}

// The log allows 4 lines per address and 10 in all per hour; delays and closing start only at 1000
// failures, so all 60 guesses are answered at once on open connections.
TEST_F(CommandServerAttacksTest, TheNetworkCannotFloodTheLogAndEveryFailureIsCounted) {
    NetworkGuard::Policy policy = RoomyPolicy();
    policy.log.linesPerAddress = 4;
    policy.log.linesInAll = 10;
    policy.log.window = 1h;
    policy.logins.failuresBeforeDelay = 1000;
    policy.logins.failuresBeforeClose = 1000;
    host.password = "secret";
    CommandServer& guarded = Guarded({}, policy);
    constexpr int kAddresses = 20;
    constexpr int kGuesses = 3;
    for (int i = 0; i < kAddresses; ++i) {
        std::string from = "127.0.1." + std::to_string(i + 1);
        PumpedClient guesser = ConnectTo(guarded.TcpPort(), from.c_str());
        for (int g = 0; g < kGuesses; ++g) {
            guesser.SendLine("LOGIN guess");
            ASSERT_EQ(guesser.ReadLine(), "500 Error password");
        }
    }
    // The log holds exactly the overall cap of ten lines, infos and errors together.
    EXPECT_EQ(host.log.errors.size() + host.log.infos.size(), 10u);
    // Wrong-password lines among those ten; every other failure was held back.
    size_t written = ErrorsStartingWith("Error CMDServerCommandLoginCommand: wrong password");
    GuardInUse().Tick(std::chrono::steady_clock::now() + 2h);
    ASSERT_EQ(ErrorsStartingWith("Error CMDServer: "), 1u);
    const std::string& summary = host.log.errors.back();
    // Held back equals all 60 failures minus those written: if all ten written lines were
    // wrong-password lines, the summary must say 50 failed logins.
    std::string failed = std::to_string(kAddresses * kGuesses - written) + " failed logins";
    EXPECT_NE(summary.find(failed), std::string::npos) << summary;
}

}  // namespace
}  // namespace qv
