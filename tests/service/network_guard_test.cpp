/*
 * Unit tests for the network guard's parts, each given explicit time points instead of reading a
 * clock. PeerKey groups addresses. ConnectionSlots admits connections by per-address and
 * server-wide limits. LoginThrottle delays and refuses password attempts. LogBudget caps log lines
 * caused by the network, and EchoGate filters UDP echoes. None of them touches a socket.
 */
#include "service/command_server/echo_gate.h"
#include "service/network_guard/connection_slots.h"
#include "service/network_guard/log_budget.h"
#include "service/network_guard/login_throttle.h"
#include "service/network_guard/peer_key.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace qv {
namespace {

using namespace std::chrono_literals;
// A fixed steady_clock point 1000 hours after the clock's epoch; tests add offsets to it to move
// time.
const std::chrono::steady_clock::time_point kStart{std::chrono::hours(1000)};

// An IPv4 address, including one mapped into IPv6, is keyed by itself. An IPv6 address is keyed by
// its /64 prefix, so two hosts in one /64 share a key. PeerText keeps the full address for logs.
TEST(PeerKeyTest, AnIpv4AddressCountsAloneAndAnIpv6OneByItsSlash64) {
    struct Case {
        const char* address;
        const char* key;
        const char* text;
    } cases[] = {
        {"192.0.2.7", "192.0.2.7", "192.0.2.7"},
        {"::ffff:192.0.2.7", "192.0.2.7", "192.0.2.7"},  // IPv4 on a dual-stack socket
        {"2001:db8:1:2:aaaa::1", "2001:db8:1:2::/64", "2001:db8:1:2:aaaa::1"},
        {"2001:db8:1:2:bbbb::9", "2001:db8:1:2::/64", "2001:db8:1:2:bbbb::9"},
        {"2001:db8:1:3::1", "2001:db8:1:3::/64", "2001:db8:1:3::1"},
        {"::1", "::/64", "::1"},
    };
    for (const auto& c : cases) {
        auto address = asio::ip::make_address(c.address);
        EXPECT_EQ(PeerKey(address), c.key) << c.address;
        EXPECT_EQ(PeerText(address), c.text) << c.address;
    }
}

// Traces a server of 8 slots. Address a gets two and no more, logged in or not. b to e fill the
// six anonymous slots, and f is admitted only on the condition that the caller closes the oldest
// anonymous connection.
TEST(ConnectionSlotsTest, EachAddressHoldsItsShareAndAnonymousConnectionsGiveWay) {
    using A = ConnectionSlots::Admission;
    ConnectionSlots slots({.perAddress = 2, .loggedInShare = 4});
    constexpr int kCap = 8;  // two kept for logged-in connections: six for the others
    struct Step {
        const char* key;
        bool loggedIn;
        A admission;
    } steps[] = {
        {"a", false, A::Admitted},    {"a", false, A::Admitted},
        {"a", false, A::AddressFull},  // its share, logged in or not
        {"a", true, A::AddressFull},  {"b", false, A::Admitted},
        {"c", false, A::Admitted},    {"d", false, A::Admitted},
        {"e", false, A::Admitted},    {"f", false, A::AdmittedInPlaceOfOldest},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(slots.Admit(step.key, kCap, step.loggedIn), step.admission) << step.key;
    }
    // The caller closed the oldest, which had not logged in.
    slots.Release("a", false);
    // After that close, six connections are open and all six are anonymous.
    EXPECT_EQ(slots.Open(), 6);
    EXPECT_EQ(slots.Anonymous(), 6);
    // Two log in; the slots kept for them fill the server.
    slots.LoggedIn();
    slots.LoggedIn();
    EXPECT_EQ(slots.Admit("g", kCap, false), A::Admitted);
    EXPECT_EQ(slots.Admit("h", kCap, false), A::Admitted);
    EXPECT_EQ(slots.Admit("i", kCap, false), A::AdmittedInPlaceOfOldest);
    EXPECT_EQ(slots.Anonymous(), 7);
    slots.Release("b", false);
    // Logged in only: a server full of them refuses the next one.
    ConnectionSlots members({.perAddress = 10, .loggedInShare = 4});
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(members.Admit("m", 2, true), A::Admitted);
    EXPECT_EQ(members.Admit("n", 2, true), A::ServerFull);
    EXPECT_EQ(members.Admit("n", 2, false), A::ServerFull);
    members.Release("m", true);
    EXPECT_EQ(members.Admit("n", 2, true), A::Admitted);
}

// The first five failures cost no delay. From the sixth attempt the delay doubles, 1, 2, 4, 8 and
// 16 seconds, then stays at 30. Failed asks for the connection to close from the tenth failure on.
// Attempts are a minute apart.
TEST(LoginThrottleTest, DelaysDoubleFromTheFifthFailureUpToTheLongestAndCloseFromTheTenth) {
    LoginThrottle throttle;
    struct Step {
        std::chrono::milliseconds delayBefore;
        bool closeAfter;
    } steps[] = {{0s, false}, {0s, false}, {0s, false}, {0s, false}, {0s, false}, {1s, false},
                 {2s, false}, {4s, false}, {8s, false}, {16s, true}, {30s, true}, {30s, true}};
    auto now = kStart;
    for (size_t i = 0; i < std::size(steps); ++i) {
        LoginThrottle::Attempt attempt = throttle.Begin("192.0.2.1", now);
        EXPECT_FALSE(attempt.refused) << "failure " << i;
        EXPECT_EQ(attempt.delay, steps[i].delayBefore) << "failure " << i;
        EXPECT_EQ(throttle.Failed("192.0.2.1", now), steps[i].closeAfter) << "failure " << i;
        now += 1min;
    }
    // Other addresses are not held up by one that guesses.
    EXPECT_EQ(throttle.Begin("192.0.2.2", now).delay, 0ms);
}

// A second Begin from the same key is refused while the first attempt is open, and other keys are
// unaffected. Each of Failed, Succeeded and Abandoned ends the open attempt.
TEST(LoginThrottleTest, OneLoginAtATimePerAddressUntilItEnds) {
    LoginThrottle throttle;
    struct Case {
        const char* name;
        void (*end)(LoginThrottle&);
    } cases[] = {
        {"failed", [](LoginThrottle& t) { t.Failed("a", kStart); }},
        {"succeeded", [](LoginThrottle& t) { t.Succeeded("a"); }},
        {"abandoned", [](LoginThrottle& t) { t.Abandoned("a"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(throttle.Begin("a", kStart).refused);
        EXPECT_TRUE(throttle.Begin("a", kStart).refused);
        EXPECT_FALSE(throttle.Begin("b", kStart).refused);
        throttle.Abandoned("b");
        c.end(throttle);
        EXPECT_FALSE(throttle.Begin("a", kStart).refused);
        throttle.Abandoned("a");
    }
}

// Seven failures followed by a success leave a with no delay. b's three failures make ten in the
// window, so every key is refused at 59 seconds. By 14 minutes the window has refilled. d's seven
// failures put a 4 second delay on its eighth attempt, and sixteen quiet minutes later the delay
// is gone.
TEST(LoginThrottleTest, ASuccessOrAQuietQuarterHourForgivesAndAWindowRefillsTheBudget) {
    LoginThrottle::Policy policy;
    policy.failuresPerWindow = 10;
    LoginThrottle throttle(policy);
    auto fail = [&](const std::string& key, int times, auto now) {
        for (int i = 0; i < times; ++i) {
            throttle.Begin(key, now);
            throttle.Failed(key, now);
        }
    };
    fail("a", 7, kStart);
    throttle.Begin("a", kStart);
    throttle.Succeeded("a");
    EXPECT_EQ(throttle.Begin("a", kStart).delay, 0ms);
    throttle.Abandoned("a");

    fail("b", 3, kStart);  // the tenth failure of the window
    EXPECT_TRUE(throttle.Begin("c", kStart + 59s).refused) << "the budget of all is spent";
    LoginThrottle::Attempt later = throttle.Begin("b", kStart + 14min);
    EXPECT_FALSE(later.refused);
    throttle.Abandoned("b");
    fail("d", 7, kStart + 14min);
    EXPECT_EQ(throttle.Begin("d", kStart + 14min).delay, 4s);
    throttle.Abandoned("d");
    EXPECT_EQ(throttle.Begin("d", kStart + 30min).delay, 0ms);
}

// Each address may write 3 lines a minute and all addresses 5 together, with at most one refused
// connection per address. The held lines are a's fourth, b's second refusal and d's first, which
// found the shared budget of 5 spent. At 61 seconds a new minute lets a write again.
TEST(LogBudgetTest, LinesBeyondEachBudgetAreHeldBackAndReportedOnceTheWindowIsOver) {
    using K = LogBudget::Kind;
    LogBudget budget({.linesPerAddress = 3, .linesInAll = 5, .window = 1min, .addresses = 16});
    struct Step {
        const char* key;
        K kind;
        std::chrono::seconds at;
        bool written;
    } steps[] = {
        {"a", K::Other, 0s, true},
        {"a", K::FailedLogin, 1s, true},
        {"a", K::FailedLogin, 2s, true},
        {"a", K::FailedLogin, 3s, false},  // the address's three
        {"b", K::RefusedConnection, 4s, true},
        {"b", K::RefusedConnection, 5s, false},  // one refusal a minute per address
        {"c", K::Other, 6s, true},               // the fifth of all
        {"d", K::FailedLogin, 7s, false},
        {"a", K::FailedLogin, 61s, true},  // a new minute
    };
    for (const auto& step : steps) {
        EXPECT_EQ(budget.Admit(step.key, step.kind, kStart + step.at), step.written)
            << step.key << " at " << step.at.count();
    }
    // The summary comes after the window with counts by kind and address. It names a as the most
    // with one line, though all three addresses tie at one. It is returned once, and is empty
    // while nothing new is held back.
    EXPECT_EQ(budget.Summary(kStart + 62s),
              "Error CMDServer: 3 log lines caused by the network were held back (2 failed "
              "logins, 1 refused connections) from 3 addresses, most from a (1)");
    EXPECT_EQ(budget.Summary(kStart + 63s), "") << "reported once";
    EXPECT_EQ(budget.Summary(kStart + 200s), "") << "nothing held back since";
}

// The gate allows 3 echoes a second across all senders; 40000 and 40001 share the count, so the
// fourth within the second is dropped. Datagrams from its own port are never echoed, and at 1000
// ms a new second starts.
TEST(EchoGateTest, NeverAnswersItsOwnPortAndCapsTheEchoesEachSecond) {
    EchoGate gate(3);
    constexpr uint16_t kOwn = 9705;
    struct Case {
        uint16_t sender;
        std::chrono::milliseconds at;
        bool echoed;
    } cases[] = {
        {kOwn, 0ms, false},  // a spoofed copy of ourselves, or another installation's echo
        {40000, 0ms, true},    {40000, 100ms, true},
        {40001, 200ms, true},  {40000, 300ms, false},  // the fourth within the second
        {kOwn, 1000ms, false}, {40000, 1000ms, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gate.Allow(kOwn, c.sender, kStart + c.at), c.echoed)
            << c.sender << " " << c.at.count();
}

}  // namespace
}  // namespace qv
