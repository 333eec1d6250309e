/*
 * Checks how ManagerEvents handles a raised event: outside relay mode it queues the event's
 * actions, asks once for an early tick and writes a history line when saving is on, and each
 * QueueTick counts down an action's delay and sends it when due. The fixture's getters are read at
 * each call, so tests change accounts, the save flag or the history path between calls.
 */
#include "manager/manager_events.h"

#include "support/fake_clock.h"
#include "support/fake_log_files.h"
#include "support/fake_scheduler.h"
#include "support/process.h"
#include "support/recording_sinks.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

using namespace std::chrono_literals;

constexpr const char* kNobody = "no-such-user-of-quorvane";
const std::string kNobodyError =
    std::string("(3833) No terminal of user ") + kNobody + " is logged in";

// The manager's own events on a fake loop. Their terminal messages go to a user who is not
// logged in, so that each one sent shows as an error line of the log.
class ManagerEventsTest : public ::testing::Test {
  protected:
    ManagerEventsTest() {
        AddEvent(10, 0);
        AddEvent(16, 5);
        AddEvent(2, 0);
        // The events are added out of order, 10, 16 then 2, and sorted by id before the runner
        // uses them.
        events.SortByEventID();
    }

    // Each event gets only its terminal message; event 16's delay of 5 means five silent ticks
    // before the send.
    void AddEvent(int eventId, int delay) {
        TEventsCollectionItem& item = events.Add();
        item.EventID = eventId;
        item.Enable3 = true;
        item.Delay3 = delay;
        item.IP = kNobody;
    }
    // Ticks of the queue, as the control's TimerSec gives them.
    void QueueTicks(int ticks) {
        for (int i = 0; i < ticks; ++i)
            runner.QueueTick();
    }

    test::FakeScheduler loop;
    TEventsCollection events;
    LanguageTexts texts;
    test::FakeLogFiles files;
    test::FakeClock clock;
    test::RecordingLog log{false};
    Accounts accounts;
    bool saveEvents = false;
    std::string historyPath = "/history/Events.txt";
    int tickSoonRequests = 0;
    ManagerEvents runner{{loop,
                          TimeScale(),
                          events,
                          texts,
                          files,
                          clock,
                          log,
                          [this] { return accounts; },
                          {[this] { return saveEvents; },
                           [this] {
                               return HistoryFile{historyPath, 0};
                           }},
                          [this] { ++tickSoonRequests; }}};
};

TEST_F(ManagerEventsTest, InRelayModeTheServiceNotifiesAndTheManagerStaysQuiet) {
    saveEvents = true;
    // Without SetRelayMode(false) the runner is in relay mode, so nothing is queued, no tick is
    // asked for and no history is written.
    runner.EventsRuner(10);
    EXPECT_TRUE(runner.Pending().Empty());
    EXPECT_EQ(tickSoonRequests, 0);
    QueueTicks(3);
    EXPECT_TRUE(log.errors.empty());
    EXPECT_TRUE(files.files.empty()) << "no history line";
}

// The control's TimerSec gives the first tick 100 ms after the request.
TEST_F(ManagerEventsTest, AnEventAsksForTheNextTickSoonAndItsActionIsSentAtTheTickAfterItsDelay) {
    struct Case {
        int eventId;
        int notYet;  // ticks without the action
    } cases[] = {{10, 0}, {16, 5}};
    runner.SetRelayMode(false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.eventId);
        log.errors.clear();
        tickSoonRequests = 0;
        // Event 10 (delay 0) is sent at the first tick and event 16 (delay 5) at the sixth, each
        // leaving one error line.
        runner.EventsRuner(c.eventId);
        EXPECT_EQ(runner.Pending().Size(), 1u);
        EXPECT_EQ(tickSoonRequests, 1);
        QueueTicks(c.notYet);
        EXPECT_TRUE(log.errors.empty());
        runner.QueueTick();
        EXPECT_EQ(log.errors, std::vector<std::string>{kNobodyError});
        EXPECT_TRUE(runner.Pending().Empty());
    }
}

TEST_F(ManagerEventsTest, TheStopEventIsQueuedAndAnOppositeEventDropsTheWaitingActions) {
    runner.SetRelayMode(false);
    runner.EventsRuner(2);
    EXPECT_EQ(runner.Pending().Size(), 1u);
    EXPECT_TRUE(log.errors.empty()) << "not at once";
    runner.QueueTick();
    EXPECT_EQ(log.errors.size(), 1u);

    log.errors.clear();
    // Event 17 is not in the collection, yet raising it right after 16 empties the queue, and
    // nothing is sent in ten ticks.
    runner.EventsRuner(16);
    runner.EventsRuner(17);
    EXPECT_TRUE(runner.Pending().Empty());
    QueueTicks(10);
    EXPECT_TRUE(log.errors.empty());
}

TEST_F(ManagerEventsTest, TheHistoryGetsTheEventOnlyWhileItsBoxIsTickedInTheFileOfTheMoment) {
    runner.SetRelayMode(false);
    runner.EventsRuner(10);
    EXPECT_TRUE(files.files.empty());
    saveEvents = true;
    runner.EventsRuner(11);
    // The path is read again at each event, so event 12 lands in the new file while event 10,
    // raised before saving was on, lands nowhere.
    historyPath = "/elsewhere/Events.txt";
    runner.EventsRuner(12);
    EXPECT_EQ(files.files["/history/Events.txt"], "05.03.2024 17:04:09\tUtility Restored\r\n");
    EXPECT_EQ(files.files["/elsewhere/Events.txt"], "05.03.2024 17:04:09\tUPS Mode is AVR\r\n");
}

// The senders take the account as it stands when they send, and log with the manager's prefixes.
TEST_F(ManagerEventsTest, TheSendersReadTheAccountAtSendTime) {
    TEventsCollectionItem& item = *events.FindEvent(10);
    item.Enable3 = false;
    item.Enable1 = true;
    item.Email = "ops@example.org";
    runner.SetRelayMode(false);
    runner.EventsRuner(10);
    // The account is set after queueing but before the tick, so the send uses this SMTP entry
    // whose service name is no known port.
    accounts.smtp = {"127.0.0.1", "no-such-service", "ups@example.org", "", "", 0};
    runner.QueueTick();
    // The error line comes back through the loop's posts, so the wait runs them until a line
    // appears or ten seconds pass.
    EXPECT_TRUE(test::WaitFor(
        [&] {
            loop.RunPosts();
            return !log.errors.empty();
        },
        10s));
    EXPECT_EQ(log.errors, std::vector<std::string>{"(3287): Unknown SMTP port: no-such-service"});
}

}  // namespace
}  // namespace qv
