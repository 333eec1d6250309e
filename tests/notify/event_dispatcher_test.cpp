/*
 * Tests EventDispatcher: for each raised event it writes a stamped history line and an info log
 * line, then queues each enabled channel action of the event's item with its delay, and the action
 * is performed through NotificationSenders on a later queue tick. RecordingSenders records or
 * fails those actions; a fake file store, clock and log capture history, time and log lines. With
 * builds dispatchers over the same parts with service or manager options, so the cases can compare
 * the two. The cases cover the stop event, events that cancel their opposite, delays, raising
 * again, sender and hook failures, and a failed text lookup.
 */
#include "notify/event_dispatcher.h"
#include "support/fake_clock.h"
#include "support/fake_log_files.h"
#include "support/fake_scheduler.h"
#include "support/recording_sinks.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace qv {
namespace {

using namespace std::chrono_literals;

constexpr const char* kHistory = "/h/Events.txt";
// The fake clock's time never moves, so every history line starts with this same stamp and a tab.
constexpr const char* kStamp = "05.03.2024 17:04:09\t";

// Records each action as "<channel> <event>" and throws for the channel told to fail.
class RecordingSenders final : public NotificationSenders {
  public:
    void SendMail(int eventId) override { Record("mail", kMailChannel, eventId); }
    void SendICQ(int eventId) override { Record("icq", kIcqChannel, eventId); }
    void SendBrodcast(int eventId) override { Record("broadcast", kBroadcastChannel, eventId); }
    void ExecuteProgramm(int eventId) override { Record("program", kProgramChannel, eventId); }

    std::vector<std::string> sent;
    // -1 matches no channel, so nothing fails until a test picks one.
    int failingChannel = -1;

  private:
    void Record(const char* name, int channel, int eventId) {
        if (channel == failingChannel)
            throw std::runtime_error("boom");
        sent.push_back(std::string(name) + " " + std::to_string(eventId));
    }
};

// The manager's dispatcher: the differences from the service's.
DispatcherOptions ManagerOptions() {
    DispatcherOptions options;
    // The manager queues the stop event, logs a failed text lookup with its own prefix, gives each
    // channel its own error prefix, and lets failures of EventsRuner reach its caller.
    options.stopEventAtOnce = false;
    options.textFailurePrefix = "(3699) ";
    options.sendErrorPrefixes = {"(3819) ", "(3826) ", "(3833) ", "(3840) "};
    options.catchRunnerFailures = false;
    return options;
}

class EventDispatcherTest : public ::testing::Test {
  protected:
    EventDispatcherTest() {
        history.Configure(kHistory, 0);
        dispatcher.SetSaveEvents(true);
    }

    // An item for the event with every channel enabled, each with its delay.
    TEventsCollectionItem& AddEvent(int eventId, std::array<int, kChannelCount> delays) {
        TEventsCollectionItem& item = events.Add();
        item.EventID = eventId;
        // Delay1 to Delay4 belong to mail, ICQ, broadcast and program, in that order, as the
        // stop-event test's sending order shows.
        item.Enable1 = item.Enable2 = item.Enable3 = item.Enable4 = true;
        item.Delay1 = delays[0];
        item.Delay2 = delays[1];
        item.Delay3 = delays[2];
        item.Delay4 = delays[3];
        events.SortByEventID();
        return item;
    }

    void Ticks(int count) {
        for (int tick = 0; tick < count; ++tick)
            dispatcher.QueueTick();
    }

    // A dispatcher over the same parts with other options.
    EventDispatcher With(DispatcherOptions options) {
        // Shares the events, history, senders and log with the fixture's dispatcher, so its
        // results land in the same recorders.
        EventDispatcher other(events, Text(), history, senders, log, std::move(options));
        other.SetSaveEvents(true);
        return other;
    }

    EventDispatcher::EventText Text() {
        // Gives "text <id>", or throws when textFails is set, standing for a text lookup that
        // fails.
        return [this](int eventId) {
            if (textFails)
                throw std::runtime_error("no such constant");
            return "text " + std::to_string(eventId);
        };
    }

    TEventsCollection events;
    test::FakeLogFiles files;
    test::FakeClock clock;
    test::RecordingLog log;
    HistoryWriter history{files, log, clock};
    RecordingSenders senders;
    bool textFails = false;
    // Declared after history and senders, so both exist when the dispatcher is built with them.
    EventDispatcher dispatcher{events, Text(), history, senders, log};
};

TEST_F(EventDispatcherTest, TheStopEventRunsEveryChannelAtOnceInTheServiceAndIsQueuedInTheManager) {
    AddEvent(2, {5, 4, 3, 2});
    const std::vector<std::string> all = {"mail 2", "icq 2", "broadcast 2", "program 2"};
    struct Case {
        const char* name;
        bool atOnce;
        std::vector<std::string> sentAtOnce;
        size_t queued;
    } cases[] = {{"service", true, all, 0}, {"manager", false, {}, 4}};
    for (const auto& c : cases) {
        senders.sent.clear();
        DispatcherOptions options;
        options.stopEventAtOnce = c.atOnce;
        EventDispatcher tested = With(options);
        // With atOnce, all four actions of event 2 are sent right away and nothing is queued;
        // otherwise all four are queued.
        tested.EventsRuner(2);
        EXPECT_EQ(senders.sent, c.sentAtOnce) << c.name;
        EXPECT_EQ(tested.Pending().Size(), c.queued) << c.name;
        // Queued, each channel waits for its own delay: the program (2) first, the mail (5) last.
        for (int tick = 0; tick < 6; ++tick)
            tested.QueueTick();
        std::vector<std::string> reversed(all.rbegin(), all.rend());
        EXPECT_EQ(senders.sent, c.atOnce ? all : reversed) << c.name;
    }
}

TEST_F(EventDispatcherTest, AnOddEventDropsTheWaitingActionsOfItsOppositeOnly) {
    struct Case {
        int raised;
        int waiting;
        bool dropped;
    } cases[] = {{9, 8, true},   {11, 10, true}, {13, 12, true}, {15, 14, true},
                 {17, 16, true}, {19, 18, true}, {7, 6, false},  {21, 20, false}};
    for (const auto& c : cases) {
        events.Clear();
        AddEvent(c.waiting, {3, 3, 3, 3});
        AddEvent(c.raised, {0, 0, 0, 0});
        AddEvent(1, {3, 3, 3, 3});
        senders.sent.clear();
        dispatcher.EventsRuner(c.waiting);
        dispatcher.EventsRuner(1);
        // The raised event's delays are 0, so its actions come on the first tick, before the
        // delay-3 actions on the fourth. Those keep the order they were queued in, so event 1's
        // actions come after any kept actions of the waiting event.
        dispatcher.EventsRuner(c.raised);
        Ticks(4);
        const std::string raised = std::to_string(c.raised);
        std::vector<std::string> expected = {"mail " + raised, "icq " + raised,
                                             "broadcast " + raised, "program " + raised};
        const std::string waiting = std::to_string(c.waiting);
        std::vector<std::string> late = {"mail 1", "icq 1", "broadcast 1", "program 1"};
        if (!c.dropped) {
            late.insert(late.begin(), {"mail " + waiting, "icq " + waiting, "broadcast " + waiting,
                                       "program " + waiting});
        }
        expected.insert(expected.end(), late.begin(), late.end());
        EXPECT_EQ(senders.sent, expected) << c.raised;
        EXPECT_TRUE(dispatcher.Pending().Empty()) << c.raised;
    }
}

TEST_F(EventDispatcherTest, AnEventWithoutActionsOnlyWritesTheHistoryLine) {
    TEventsCollectionItem& silent = AddEvent(6, {0, 0, 0, 0});
    silent.Enable1 = silent.Enable2 = silent.Enable3 = silent.Enable4 = false;
    int hooked = 0;
    DispatcherOptions options;
    options.afterQueuing = [&] { ++hooked; };
    EventDispatcher tested = With(options);
    // With no item there is nothing to queue, but the history line and log line are still written.
    tested.EventsRuner(5);  // no item
    tested.EventsRuner(6);  // an item with no channel enabled
    tested.QueueTick();
    EXPECT_EQ(files.files[kHistory], std::string(kStamp) + "text 5\r\n" + kStamp + "text 6\r\n");
    EXPECT_TRUE(senders.sent.empty());
    EXPECT_TRUE(tested.Pending().Empty());
    // The hook is called only for an event whose item was looked at, even when none of that item's
    // channels is enabled.
    EXPECT_EQ(hooked, 1);  // the item of event 6 was looked at, that of 5 does not exist
    EXPECT_EQ(log.infos,
              (std::vector<std::string>{"Occur Event #5 (text 5)", "Occur Event #6 (text 6)"}));

    tested.SetSaveEvents(false);
    tested.EventsRuner(5);
    // With saving off, the history stays at its two lines; "text 5" and "text 6" lines are the
    // same length.
    EXPECT_EQ(files.files[kHistory].size(), 2 * (std::string(kStamp) + "text 5\r\n").size());
}

TEST_F(EventDispatcherTest, AnActionWithDelayDIsPerformedAtTheNextTickAfterD) {
    for (int delay : {0, 1, 5}) {
        events.Clear();
        TEventsCollectionItem& item = AddEvent(10, {delay, 0, 0, 0});
        item.Enable2 = item.Enable3 = item.Enable4 = false;
        senders.sent.clear();
        dispatcher.EventsRuner(10);
        // For delay 0 no tick passes before the check, and the mail comes on the very first tick.
        Ticks(delay);
        EXPECT_TRUE(senders.sent.empty()) << delay;
        Ticks(1);
        EXPECT_EQ(senders.sent, std::vector<std::string>{"mail 10"}) << delay;
    }
}

TEST_F(EventDispatcherTest, RaisingAnEventAgainRestartsItsDelayAndQueuesItOnce) {
    TEventsCollectionItem& item = AddEvent(16, {3, 0, 0, 0});
    item.Enable2 = item.Enable3 = item.Enable4 = false;
    dispatcher.EventsRuner(16);
    Ticks(2);
    // Raising the event again after 2 of its 3 ticks keeps one entry and restarts the count, so it
    // needs 3 more ticks plus one.
    dispatcher.EventsRuner(16);
    EXPECT_EQ(dispatcher.Pending().Size(), 1u);
    Ticks(3);
    EXPECT_TRUE(senders.sent.empty());
    Ticks(1);
    EXPECT_EQ(senders.sent, std::vector<std::string>{"mail 16"});
}

TEST_F(EventDispatcherTest, AnErrorEscapingASenderIsLoggedWithItsChannelsPrefix) {
    AddEvent(12, {0, 0, 0, 0});
    struct Case {
        const char* name;
        DispatcherOptions options;
        std::array<std::string, kChannelCount> prefixes;
    } cases[] = {
        {"service",
         {},
         {"Error SendEvents: ", "Error SendEvents: ", "Error SendEvents: ", "Error SendEvents: "}},
        {"manager", ManagerOptions(), {"(3819) ", "(3826) ", "(3833) ", "(3840) "}},
    };
    for (const auto& c : cases) {
        EventDispatcher tested = With(c.options);
        for (int channel = 0; channel < kChannelCount; ++channel) {
            // One channel at a time throws; its error carries that channel's prefix.
            senders.failingChannel = channel;
            senders.sent.clear();
            log.errors.clear();
            tested.EventsRuner(12);
            tested.QueueTick();
            EXPECT_EQ(log.errors, std::vector<std::string>{c.prefixes[channel] + "boom"})
                << c.name << " channel " << channel;
            // The queue goes on with the other channels.
            EXPECT_EQ(senders.sent.size(), 3u) << c.name << " channel " << channel;
        }
    }
}

// The manager brings its next queue tick forward to 100 ms after an event was queued.
TEST_F(EventDispatcherTest, TheHookAfterQueuingSeesTheActionsQueued) {
    // Only mail has delay 0, so the single tick scheduled by the hook sends mail alone.
    AddEvent(2, {0, 1, 1, 1});
    test::FakeScheduler loop;
    std::vector<size_t> queuedAtHook;
    DispatcherOptions options = ManagerOptions();
    EventDispatcher* tested = nullptr;
    options.afterQueuing = [&] {
        // The hook runs after all four actions are queued.
        queuedAtHook.push_back(tested->Pending().Size());
        loop.After(100ms, [&] { tested->QueueTick(); });
    };
    EventDispatcher manager = With(options);
    // The hook reads tested, which points at the dispatcher only from here on; the hook first runs
    // in EventsRuner.
    tested = &manager;
    manager.EventsRuner(2);
    EXPECT_EQ(queuedAtHook, std::vector<size_t>{4});
    loop.Advance(99ms);
    EXPECT_TRUE(senders.sent.empty());
    loop.Advance(1ms);
    EXPECT_EQ(senders.sent, std::vector<std::string>{"mail 2"});
}

TEST_F(EventDispatcherTest, FailuresOfTheRunnerAreLoggedByTheServiceAndReachTheManagersCaller) {
    AddEvent(4, {0, 0, 0, 0});
    auto failingHook = [] { throw std::runtime_error("timer refused"); };
    DispatcherOptions service;
    service.afterQueuing = failingHook;
    EventDispatcher serviceDispatcher = With(service);
    serviceDispatcher.EventsRuner(4);
    // The service's dispatcher catches the hook's exception and logs it with its own prefix.
    EXPECT_EQ(log.errors, std::vector<std::string>{"Error EventsRuner: timer refused"});

    DispatcherOptions manager = ManagerOptions();
    manager.afterQueuing = failingHook;
    EventDispatcher managerDispatcher = With(manager);
    // The manager's options turn off catchRunnerFailures, so the same exception escapes
    // EventsRuner.
    EXPECT_THROW(managerDispatcher.EventsRuner(4), std::runtime_error);
}

TEST_F(EventDispatcherTest, AFailedTextLookupIsLoggedByTheManagerAndTheEventGoesOn) {
    AddEvent(3, {0, 0, 0, 0});
    textFails = true;
    EventDispatcher manager = With(ManagerOptions());
    manager.EventsRuner(3);
    EXPECT_EQ(log.errors, std::vector<std::string>{"(3699) no such constant"});
    // The failed lookup leaves the text empty, yet the history line is written and all four
    // actions are queued.
    EXPECT_EQ(files.files[kHistory], std::string(kStamp) + "\r\n");
    EXPECT_EQ(manager.Pending().Size(), 4u);

    // The fixture's dispatcher uses the default options, under which the lookup failure escapes.
    EXPECT_THROW(dispatcher.EventsRuner(3), std::runtime_error);
}

}  // namespace
}  // namespace qv
