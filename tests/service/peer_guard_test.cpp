/*
 * Tests the per-address guard against password guessing and log flooding, and the gate that limits
 * UDP echoes. Every call is given an explicit time point built from kStart, so delays, quiet
 * periods and windows are checked to the exact second instead of against the wall clock. Each test
 * builds a fresh PeerGuard or EchoGate, sometimes with a smaller Policy so that limits are reached
 * in a few steps.
 */
#include "service/command_server/peer_guard.h"
#include "service/command_server/echo_gate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace qv {
namespace {

using namespace std::chrono_literals;
using Admission = PeerGuard::LogAdmission;
// Every time point in these tests is an offset from this fixed instant, so no result depends on
// when the test runs.
const PeerGuard::Clock::time_point kStart{std::chrono::hours(1000)};

// The table traces the schedule: failures 0 to 4 face no delay, the sixth attempt waits 1s, and
// the wait then doubles to 2, 4, 8 and 16s; the next doubling would be 32s, so it is held at 30s.
// LoginFailed returns true, asking for the connection to be closed, from the tenth failure (index
// 9) on.
TEST(PeerGuardTest, LoginDelaysDoubleFromTheFifthFailureUpToTheLongestAndCloseFromTheTenth) {
    PeerGuard guard;
    struct Step {
        std::chrono::milliseconds delayBefore;
        bool closeAfter;
    } steps[] = {{0s, false}, {0s, false}, {0s, false}, {0s, false}, {0s, false}, {1s, false},
                 {2s, false}, {4s, false}, {8s, false}, {16s, true}, {30s, true}, {30s, true}};
    auto now = kStart;
    for (size_t i = 0; i < std::size(steps); ++i) {
        EXPECT_EQ(guard.LoginDelay("192.0.2.1", now), steps[i].delayBefore) << "failure " << i;
        EXPECT_EQ(guard.LoginFailed("192.0.2.1", now), steps[i].closeAfter) << "failure " << i;
        // One second per attempt keeps every failure well inside the quarter hour after which the
        // count is forgiven.
        now += 1s;
    }
    // Other addresses are not held up by one that guesses.
    EXPECT_EQ(guard.LoginDelay("192.0.2.2", now), 0ms);
}

// Seven failures put an address at a 4s delay, as in the table above. A success clears that at
// once, while silence clears it only at exactly 15 minutes: at 14 minutes "b" still waits 4s.
TEST(PeerGuardTest, ASuccessfulLoginOrAQuietQuarterHourForgivesTheFailures) {
    PeerGuard guard;
    for (int i = 0; i < 7; ++i)
        guard.LoginFailed("a", kStart);
    guard.LoginSucceeded("a");
    EXPECT_EQ(guard.LoginDelay("a", kStart), 0ms);

    for (int i = 0; i < 7; ++i)
        guard.LoginFailed("b", kStart);
    EXPECT_EQ(guard.LoginDelay("b", kStart + 14min), 4s);
    EXPECT_EQ(guard.LoginDelay("b", kStart + 15min), 0ms);
}

// With a budget of three, the fourth line in the window becomes a single Summary and later lines
// are dropped. The window starts with the first line at kStart, so 59s still drops and 60s writes
// again.
TEST(PeerGuardTest, LogLinesBeyondTheBudgetGiveOneSummaryAndThenNothingUntilTheWindowEnds) {
    PeerGuard::Policy policy;
    policy.logLinesPerWindow = 3;
    PeerGuard guard(policy);
    std::vector<Admission> first;
    for (int i = 0; i < 6; ++i)
        first.push_back(guard.AdmitLogLine("a", kStart + std::chrono::seconds(i)));
    EXPECT_EQ(first,
              (std::vector<Admission>{Admission::Write, Admission::Write, Admission::Write,
                                      Admission::Summary, Admission::Drop, Admission::Drop}));
    // Another address has a budget of its own; the first one's comes back after a minute.
    EXPECT_EQ(guard.AdmitLogLine("b", kStart + 10s), Admission::Write);
    EXPECT_EQ(guard.AdmitLogLine("a", kStart + 59s), Admission::Drop);
    EXPECT_EQ(guard.AdmitLogLine("a", kStart + 60s), Admission::Write);
}

// The guard holds two addresses. When "new" arrives at +2s, "old" (last seen at kStart) is
// forgotten and its delay falls to 0. "recent" keeps its six failures, which give the 2s delay at
// index 6 of the first test's table.
TEST(PeerGuardTest, ForgetsTheAddressSeenLongestAgoWhenFull) {
    PeerGuard::Policy policy;
    policy.addresses = 2;
    PeerGuard guard(policy);
    for (int i = 0; i < 6; ++i)
        guard.LoginFailed("old", kStart);
    for (int i = 0; i < 6; ++i)
        guard.LoginFailed("recent", kStart + 1s);
    guard.LoginFailed("new", kStart + 2s);
    EXPECT_EQ(guard.LoginDelay("recent", kStart + 3s), 2s);
    EXPECT_EQ(guard.LoginDelay("old", kStart + 3s), 0ms);
}

// The gate allows three echoes per second across all senders, since 40001 counts toward the same
// cap. Packets from its own port are refused and do not use the budget: three echoes still pass
// after the first refusal. At 1000ms a new second lets 40000 through again.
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
    // The failure message names the sender and the offset so that the failing case can be
    // identified.
    for (const auto& c : cases)
        EXPECT_EQ(gate.Allow(kOwn, c.sender, kStart + c.at), c.echoed)
            << c.sender << " " << c.at.count();
}

}  // namespace
}  // namespace qv
