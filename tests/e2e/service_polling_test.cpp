/*
 * End-to-end checks of how QVManager talks to the simulated UPS: the order of information and
 * status requests, the retries, the decoding into the log and history files, losing and regaining
 * the link, and how signals and a bad home change the service. Each test builds a ServiceFixture
 * and starts the simulator and the service, either together through Start or apart so the
 * simulator can be given its replies before the service connects. Tests then wait on the service's
 * log or on the simulator's list of received commands. PollsAfter and ExpectPollPeriod time the
 * polls on the simulator's own stamps, so results rest on when commands arrived, not on when the
 * test looked.
 */
#include "e2e/fault_support.h"
#include "e2e/service_fixture.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <csignal>
#include <regex>

namespace qv::test {
namespace {

using namespace std::chrono_literals;

// A status reply as the simulator returns it; Data.txt is expected to hold this text without its
// leading "(".
const std::string kExampleReply = "(230.0 140.0 230.0 020 50.0 13.7 35.0 00001001";
// A timestamp as the log and history lines begin: two digits, two digits and four digits joined by
// dots, then a time to the second.
const std::string kStamp = R"(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d)";

// The times of the first `count` status polls that the simulator stamped after `since` (as
// faults::LocalMillisecondsNow gives it); fewer when they do not come within ten seconds.
std::vector<long long> PollsAfter(ServiceFixture& service, long long since, size_t count) {
    std::vector<long long> polls;
    WaitFor(
        [&] {
            // Rebuilt on every try because the simulator's log keeps growing while the service
            // polls.
            polls = faults::SimulatorLogTimes(service.SimLog(), "received Q1\\r");
            // Polls at or before `since` are dropped, so passing the current time counts only
            // polls that come after the call.
            std::erase_if(polls, [&](long long time) { return time <= since; });
            return polls.size() >= count;
        },
        10s);
    // WaitFor stops once there are at least `count`, but more may have arrived by then, so the
    // list is cut to exactly `count`; after a timeout it stays shorter.
    polls.resize(std::min(polls.size(), count));
    return polls;
}

// The polls come every `period`, judged by the median gap between them on the simulator's
// clock: a loaded machine may delay a poll now and then, but a period half or twice as long
// moves the median out of bounds.
void ExpectPollPeriod(const std::vector<long long>& polls, std::chrono::milliseconds period) {
    ASSERT_GE(polls.size(), 3u);
    std::vector<long long> gaps;
    for (size_t i = 1; i < polls.size(); ++i)
        gaps.push_back(polls[i] - polls[i - 1]);
    // The gaps are written out before nth_element reorders them, so a failure shows them in
    // arrival order.
    std::string shown;
    for (long long gap : gaps)
        shown += std::to_string(gap) + " ";
    // Puts the middle gap in place without a full sort; with an even number of gaps it takes the
    // upper middle one, e.g. index 5 of the 10 gaps from 11 polls.
    std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
    long long median = gaps[gaps.size() / 2];
    // The median must lie between 70% and 150% of the period: 70 to 150 ms for 100 ms, 700 to 1500
    // ms for 1000 ms.
    EXPECT_GE(median, period.count() * 7 / 10) << "gaps in ms: " << shown;
    EXPECT_LE(median, period.count() * 3 / 2) << "gaps in ms: " << shown;
}

TEST(ServicePolling, AsksForInformationFirstThenForStatus) {
    ServiceFixture service;
    service.Start();
    ASSERT_TRUE(service.WaitForLog("Occur Event #9 (UPS communication Established)"));
    // Four commands after event #9 are enough to see the information request followed by several
    // status polls.
    ASSERT_TRUE(WaitFor([&] { return service.Sim().Received().size() >= 4; }, 5s));
    auto received = service.Sim().Received();
    EXPECT_EQ(received.at(0), "I\\r");
    for (size_t i = 1; i < received.size(); ++i)
        EXPECT_EQ(received[i], "Q1\\r") << i;
}

TEST(ServicePolling, AUpsThatNeverAnswersInformationIsAskedFourTimes) {
    ServiceFixture service;
    service.StartSimulator();
    ASSERT_EQ(service.Sim().Send("info NOT AN INFORMATION REPLY"), "ok");
    service.WriteSettings({{"Port", service.PortPath()}, {"Debug", "dword:1"}});
    service.StartService();
    // Seven commands cover the four information requests and the first three status polls that
    // follow them.
    ASSERT_TRUE(WaitFor([&] { return service.Sim().Received().size() >= 7; }, 5s));
    auto received = service.Sim().Received();
    std::vector<std::string> expected{"I\\r", "I\\r", "I\\r", "I\\r", "Q1\\r", "Q1\\r", "Q1\\r"};
    EXPECT_EQ(std::vector<std::string>(received.begin(), received.begin() + 7), expected);
    EXPECT_EQ(service.CountInLog("UPS communication Established"), 0u);
}

TEST(ServicePolling, TheExampleRepliesAreDecodedIntoTheLogAndTheDataHistory) {
    ServiceFixture service;
    service.StartSimulator();
    // Both replies are set before the service starts, so even its first exchange gets them.
    ASSERT_EQ(service.Sim().Send("reply " + kExampleReply), "ok");
    ASSERT_EQ(service.Sim().Send("info #MAKER CO      SMART 1000  V1.0"), "ok");
    service.WriteSettings({{"Port", service.PortPath()},
                           {"Debug", "dword:1"},
                           {"Save Data", "dword:1"},
                           {"Save Events", "dword:1"}});
    service.StartService();
    // Six commands means the information request and at least five polls, all answered with the
    // same reply.
    ASSERT_TRUE(WaitFor([&] { return service.Sim().Received().size() >= 6; }, 5s));
    // The same reply over and over is stored once.
    EXPECT_TRUE(std::regex_match(service.File("Data.txt"),
                                 std::regex(kStamp + "\t" + kExampleReply.substr(1) + "\r\n")))
        << service.File("Data.txt");
    EXPECT_TRUE(std::regex_search(
        service.Log(),
        std::regex(kStamp + "\t\\(s\\)\tDecodeInfo: #MAKER CO      SMART 1000  V1.0\r\n")));
    // 00001001: on-line (position 4 is "1"), so only communication events so far.
    EXPECT_TRUE(std::regex_match(service.File("Events.txt"),
                                 std::regex(kStamp + "\tServer Service Started\r\n" + kStamp +
                                            "\tUPS communication Established\r\n")))
        << service.File("Events.txt");
    // Only the last status field changes, from 00001001 to 00000001, and this change alone brings
    // event #14 into the log.
    ASSERT_EQ(service.Sim().Send("reply (230.0 140.0 230.0 020 50.0 13.7 35.0 00000001"), "ok");
    ASSERT_TRUE(service.WaitForLog("Occur Event #14 (UPS Type is Line-Interactive)"));
}

TEST(ServicePolling, ASilentUpsLosesTheLinkOnceAndAnAnswerRestoresIt) {
    ServiceFixture service;
    service.Start();
    ASSERT_TRUE(service.WaitForLog("Occur Event #9"));
    ASSERT_EQ(service.Sim().Send("silent on"), "ok");
    ASSERT_TRUE(service.WaitForLog("Occur Event #8 (UPS communication Lost)"));
    // Ten more polls go unanswered; the loss is still reported once.
    ASSERT_EQ(PollsAfter(service, faults::LocalMillisecondsNow(), 10).size(), 10u);
    EXPECT_EQ(service.CountInLog("Occur Event #8"), 1u);
    size_t established = service.CountInLog("Occur Event #9");
    ASSERT_EQ(service.Sim().Send("silent off"), "ok");
    // Compared with the count taken before silence ended, since event #9 had already been logged
    // once at start.
    ASSERT_TRUE(WaitFor([&] { return service.CountInLog("Occur Event #9") > established; }, 5s));
    // Information was asked for again after the loss.
    auto received = service.Sim().Received();
    // The search starts after the first command, so the initial information request is not
    // counted.
    EXPECT_NE(std::find(received.begin() + 1, received.end(), "I\\r"), received.end());
}

TEST(ServiceLifecycle, SighupTakesAChangedInterval) {
    ServiceFixture service;  // timers ten times shorter
    service.Start({{"Interval", "dword:1"}});
    ASSERT_TRUE(service.WaitForLog("Occur Event #9"));
    // Interval 1 at a tenth of the time gives polls about 100 ms apart; eleven polls give ten
    // gaps.
    ExpectPollPeriod(PollsAfter(service, faults::LocalMillisecondsNow(), 11), 100ms);
    // The new value only takes effect when SIGHUP makes the service reload.
    service.WriteSettings({{"Interval", "dword:10"}});
    service.Service().Signal(SIGHUP);
    // A second "Loading Settings..." marks the reload; the first one was logged at start.
    ASSERT_TRUE(WaitFor([&] { return service.CountInLog("Loading Settings...") >= 2; }, 5s));
    // At 1000 ms apart, four polls keep the wait well inside PollsAfter's ten seconds.
    ExpectPollPeriod(PollsAfter(service, faults::LocalMillisecondsNow(), 4), 1000ms);
}

TEST(ServiceLifecycle, SigtermStopsWithinASecond) {
    ServiceFixture service;
    service.Start();
    ASSERT_TRUE(service.WaitForLog("Occur Event #9"));
    service.Service().Signal(SIGTERM);
    EXPECT_EQ(service.Service().Wait(1s), 0);
    EXPECT_NE(service.Log().find("Service QV Manager Stopped"), std::string::npos);
}

TEST(ServiceLifecycle, AHomeThatCannotBeCreatedEndsTheStart) {
    TempDir dir;
    // A regular file where the home's parent should be makes creating the home fail.
    WriteFile(dir.File("plain-file"), "x");
    auto result =
        RunProcess({BuiltProgram("src/service/QVManager"), "--home", dir.File("plain-file/home")});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("QVManager: cannot create"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace qv::test
