/*
 * Tests ScheduleRunner. Each tick calls Refresh and then CheckStart. Refresh reads today's task
 * from the schedule into a power-off moment when the date changes or after ForgetDay. CheckStart
 * raises event 3 and starts a countdown through the callback with (server, clients) once the clock
 * falls inside the window around that moment, and it stays active until the flag is cleared.
 * PowerOnSuffix turns the task's power-on setting into "R" plus four digits of minutes. The
 * Service and Manager options differ in window, countdown, keeping the moment and log prefix. The
 * last tests wire the runner to a ShutdownSequence with a power control that accepts every
 * request.
 */
#include "shared/schedule_runner.h"

#include "shared/date_time.h"
#include "shared/schedule_model.h"
#include "shared/shutdown_sequence.h"
#include "support/fake_clock.h"
#include "support/recording_sinks.h"

#include <gtest/gtest.h>

#include <utility>

namespace qv {
namespace {

constexpr long long kMsPerDay = 86400000;

const int kJune1 = DayNumber(2026, 6, 1);

LocalDateTime At(int day, int hour, int minute, int second = 0, int millisecond = 0) {
    LocalDateTime moment = DateOfDayNumber(day);
    moment.hour = hour;
    moment.minute = minute;
    moment.second = second;
    moment.millisecond = millisecond;
    return moment;
}

// `moment` moved by `ms` milliseconds, across days as needed.
LocalDateTime Plus(const LocalDateTime& moment, long long ms) {
    // Converts the moment to milliseconds from day zero, adds `ms`, and splits the total back. For
    // example, 23:59:59.900 plus 250 gives 00:00:00.150 of the next day.
    long long total = DayNumber(moment) * kMsPerDay + moment.hour * 3600000LL +
                      moment.minute * 60000LL + moment.second * 1000LL + moment.millisecond + ms;
    int day = static_cast<int>(total / kMsPerDay);
    long long inDay = total % kMsPerDay;
    return At(day, static_cast<int>(inDay / 3600000), static_cast<int>(inDay / 60000 % 60),
              static_cast<int>(inDay / 1000 % 60), static_cast<int>(inDay % 1000));
}

// A task whose first and end days are both `day`.
TaskValues OnceAt(int day, int hour, int minute, bool serverOnly = true) {
    TaskValues values;
    values.firstDay = day;
    values.endDay = day;
    values.offHour = hour;
    values.offMinute = minute;
    values.serverOnly = serverOnly;
    return values;
}

// A runner over a schedule, with the countdowns it starts recorded.
class ScheduleRunnerTest : public ::testing::Test {
  protected:
    explicit ScheduleRunnerTest(ScheduleRunnerOptions options = ScheduleRunnerOptions::Service())
        : runner(schedule, clock, Sinks(), std::move(options)) {}

    ScheduleRunner::Outputs Sinks() {
        return {events,
                [this](int server, int clients) { countdowns.emplace_back(server, clients); }, log};
    }
    // Steps 3 and 6 of the service's 250 ms tick, at the clock's time.
    void Tick() {
        // Refresh must come before CheckStart so that CheckStart sees the moment of the current
        // date.
        runner.Refresh(clock.now);
        runner.CheckStart(clock.now);
    }
    // Ticks every 250 ms from `from` for `count` ticks; the time of the tick that started a
    // countdown, if one did.
    std::optional<LocalDateTime> TickFrom(const LocalDateTime& from, int count) {
        std::optional<LocalDateTime> started;
        clock.now = from;
        for (int i = 0; i < count; ++i) {
            size_t before = countdowns.size();
            Tick();
            // Keeps only the first tick that started a countdown.
            if (countdowns.size() > before && !started)
                started = clock.now;
            clock.now = Plus(clock.now, 250);
        }
        return started;
    }

    test::FakeClock clock{At(kJune1, 0, 0)};
    TSchedulerCollection schedule;
    test::RecordingEvents events;
    test::RecordingLog log;
    std::vector<std::pair<int, int>> countdowns;
    ScheduleRunner runner;
};

TEST_F(ScheduleRunnerTest, TakesTheMomentOfTodaysTaskOnANewDate) {
    PlaceTask(schedule, OnceAt(kJune1, 2, 0));
    PlaceTask(schedule, OnceAt(kJune1 + 2, 23, 45));
    EXPECT_EQ(runner.ScheduleMoment(), std::nullopt);
    // Before the first tick no date has been looked at, so there is no moment.
    Tick();
    EXPECT_EQ(runner.ScheduleMoment(), At(kJune1, 2, 0));

    clock.now = At(kJune1 + 1, 0, 0);  // no task: the service forgets the moment
    Tick();
    EXPECT_EQ(runner.ScheduleMoment(), std::nullopt);
    // The date turned, so even a tick 250 ms after midnight reads the new day's task.
    clock.now = At(kJune1 + 2, 0, 0, 0, 250);
    Tick();
    EXPECT_EQ(runner.ScheduleMoment(), At(kJune1 + 2, 23, 45));
    EXPECT_TRUE(log.errors.empty());
}

TEST_F(ScheduleRunnerTest, LooksAgainOnTheSameDateOnlyAfterForgettingTheDay) {
    PlaceTask(schedule, OnceAt(kJune1, 2, 0));
    Tick();
    // Refresh reads only on a new date, so the edit made on the same date goes unseen until
    // ForgetDay.
    EditTask(schedule, *FindTaskForDay(schedule, kJune1), OnceAt(kJune1, 3, 30));  // a reload
    Tick();
    EXPECT_EQ(runner.ScheduleMoment(), At(kJune1, 2, 0));
    runner.ForgetDay();
    Tick();
    EXPECT_EQ(runner.ScheduleMoment(), At(kJune1, 3, 30));
}

TEST_F(ScheduleRunnerTest, StartsAtTheFirstTickWithinThirtySecondsBeforeTheMoment) {
    PlaceTask(schedule, OnceAt(kJune1, 2, 0));
    // At 01:59:30.000 the moment is exactly 30 s away, which is outside the window, so the next
    // tick, 250 ms later, starts the countdown.
    auto started = TickFrom(At(kJune1, 1, 58, 0), 4 * 240);  // four minutes of ticks
    EXPECT_EQ(started, At(kJune1, 1, 59, 30, 250));
    EXPECT_EQ(events.raised, (std::vector<int>{3}));
    EXPECT_EQ(countdowns, (std::vector<std::pair<int, int>>{{1, 0}}));
    EXPECT_TRUE(runner.ScheduledShutdownActive());
}

TEST_F(ScheduleRunnerTest, TheWindowIsLessThanThirtySecondsEitherSide) {
    PlaceTask(schedule, OnceAt(kJune1, 2, 0));
    struct Case {
        long long offsetMs;
        bool starts;
    } cases[] = {
        {-31000, false}, {-30000, false}, {-29999, true},    {0, true},
        {29999, true},   {30000, false},  {-3600000, false},
    };
    for (const auto& c : cases) {
        // Each case uses a fresh runner, so a start in one case cannot block the next.
        ScheduleRunner fresh(schedule, clock, Sinks());
        LocalDateTime now = Plus(At(kJune1, 2, 0), c.offsetMs);
        fresh.Refresh(now);
        fresh.CheckStart(now);
        EXPECT_EQ(fresh.ScheduledShutdownActive(), c.starts) << c.offsetMs;
    }
}

TEST_F(ScheduleRunnerTest, ServerOnlyChoosesTheCountdown) {
    PlaceTask(schedule, OnceAt(kJune1, 2, 0, true));
    PlaceTask(schedule, OnceAt(kJune1 + 1, 2, 0, false));
    // The first day is server-only and starts {1, 0}; the second day's start is blocked because
    // the first is still active.
    TickFrom(At(kJune1, 1, 59, 50), 4);
    TickFrom(At(kJune1 + 1, 1, 59, 50), 4);
    EXPECT_EQ(countdowns, (std::vector<std::pair<int, int>>{{1, 0}}));  // still active
    runner.ClearScheduledShutdownActive();
    TickFrom(At(kJune1 + 1, 1, 59, 50), 4);
    // Once the flag is cleared, the task that is not server-only starts {2, 1}.
    EXPECT_EQ(countdowns, (std::vector<std::pair<int, int>>{{1, 0}, {2, 1}}));
    EXPECT_EQ(events.raised, (std::vector<int>{3, 3}));
}

TEST_F(ScheduleRunnerTest, StartsOnceUntilCancelledAndACancelInsideTheWindowHolds) {
    PlaceTask(schedule, OnceAt(kJune1, 2, 0));
    // Forty ticks take the clock from 01:59:45 to 01:59:55, all inside the window.
    TickFrom(At(kJune1, 1, 59, 45), 40);  // ten seconds inside the window
    EXPECT_EQ(countdowns.size(), 1u);

    runner.ClearScheduledShutdownActive();  // the manager's cancel
    // After the cancel, further ticks inside the same window do not start again.
    TickFrom(At(kJune1, 1, 59, 56), 40);
    EXPECT_EQ(countdowns.size(), 1u);
    EXPECT_FALSE(runner.ScheduledShutdownActive());

    // The task moved to a later time and reloaded: its new moment starts again.
    EditTask(schedule, *FindTaskForDay(schedule, kJune1), OnceAt(kJune1, 2, 10));
    runner.ForgetDay();
    auto started = TickFrom(At(kJune1, 2, 9, 0), 240);
    // The window of 02:10 opens just after 02:09:30, at the tick 02:09:30.250.
    EXPECT_EQ(started, At(kJune1, 2, 9, 30, 250));
    EXPECT_EQ(countdowns.size(), 2u);
}

TEST_F(ScheduleRunnerTest, NothingStartsWithoutATaskOnTheMomentsDay) {
    PlaceTask(schedule, OnceAt(kJune1, 2, 0));
    Tick();
    // The moment of 02:00 stays, but CheckStart starts only when the moment's day still has a
    // task.
    schedule.Clear();  // reloaded empty; the moment stays until the day is looked at again
    TickFrom(At(kJune1, 1, 59, 45), 60);
    EXPECT_TRUE(countdowns.empty());
    EXPECT_TRUE(events.raised.empty());
    EXPECT_FALSE(runner.ScheduledShutdownActive());
}

TEST_F(ScheduleRunnerTest, AnUnreadablePowerOffTimeIsLoggedOnceAndTheNextDayStillWorks) {
    PlaceTask(schedule, OnceAt(kJune1, 2, 0));
    PlaceTask(schedule, OnceAt(kJune1 + 1, 2, 0));
    schedule[0].OffDateTime = "01.06.2026 2 o'clock";
    // Two minutes of ticks from 01:59:00 log the unreadable time just once; the prefix marks this
    // as the service's message.
    TickFrom(At(kJune1, 1, 59, 0), 480);
    EXPECT_EQ(runner.ScheduleMoment(), std::nullopt);
    EXPECT_TRUE(countdowns.empty());
    EXPECT_EQ(log.errors, (std::vector<std::string>{
                              "Error TimerReadTimer: '01.06.2026 2 o'clock' is not a valid date "
                              "and time (OffDateTime of the task on 01.06.2026)"}));

    // The next day's task is read as usual, and no second error is added.
    auto started = TickFrom(At(kJune1 + 1, 1, 59, 0), 480);
    EXPECT_EQ(started, At(kJune1 + 1, 1, 59, 30, 250));
    EXPECT_EQ(log.errors.size(), 1u);
}

TEST_F(ScheduleRunnerTest, APowerOffTimeInAnotherRegionalFormIsRead) {
    PlaceTask(schedule, OnceAt(kJune1, 14, 0));
    // A US month/day/year text in 12-hour form gives 14:00.
    schedule[0].OffDateTime = "6/1/2026 2:00:00 PM";
    auto started = TickFrom(At(kJune1, 13, 59, 0), 480);
    EXPECT_EQ(started, At(kJune1, 13, 59, 30, 250));
}

// The power-on delays of a task whose power-off moment is 02:00 today.
TEST_F(ScheduleRunnerTest, PowerOnSuffixOfEachKind) {
    struct Case {
        PowerOnKind kind;
        const char* onTime;
        const char* suffix;
    } cases[] = {
        {PowerOnKind::On, "06:00:00", "R0240"},      {PowerOnKind::On, "01:00:00", "R1380"},
        {PowerOnKind::SameDay, "06:00:00", "R0240"}, {PowerOnKind::SameDay, "01:00:00", ""},
        {PowerOnKind::SameDay, "02:00:00", ""},      {PowerOnKind::NextDay, "06:00:00", "R1680"},
        {PowerOnKind::After, "01:30:00", "R0090"},   {PowerOnKind::Never, "06:00:00", ""},
        {PowerOnKind::On, "02:00:00", "R0000"},      {PowerOnKind::On, "06:00:59", "R0240"},
        {PowerOnKind::After, "01:30:59", "R0090"},   {PowerOnKind::NextDay, "23:59:00", "R2759"},
        {PowerOnKind::On, "6:00:00 AM", "R0240"},
    };
    for (const auto& c : cases) {
        schedule.Clear();
        PlaceTask(schedule, OnceAt(kJune1, 2, 0));
        schedule[0].PowerOn = static_cast<int>(c.kind);
        schedule[0].OnDateTime = c.onTime;
        ScheduleRunner fresh(schedule, clock, Sinks());
        clock.now = At(kJune1, 1, 59, 40);
        fresh.Refresh(clock.now);
        fresh.CheckStart(clock.now);
        // The suffix is still measured from the moment, not from the current time.
        clock.now = At(kJune1, 2, 0, 40);  // the countdown ends a minute later
        EXPECT_EQ(fresh.PowerOnSuffix(), c.suffix) << PowerOnKindText(c.kind) << " " << c.onTime;
    }
    EXPECT_TRUE(log.errors.empty());
}

TEST_F(ScheduleRunnerTest, PowerOnSuffixCountsWholeMinutesFromTheMoment) {
    PlaceTask(schedule, OnceAt(kJune1, 2, 0));
    // From 02:00:30 to 06:00:00 is 3 h 59 min 30 s, which counts as 239 whole minutes.
    schedule[0].OffDateTime = "01.06.2026 02:00:30";
    schedule[0].PowerOn = static_cast<int>(PowerOnKind::On);
    schedule[0].OnDateTime = "06:00:00";
    Tick();
    EXPECT_EQ(runner.PowerOnSuffix(), "R0239");
}

TEST_F(ScheduleRunnerTest, PowerOnSuffixNeedsTodaysTaskAndForOnTimesAMoment) {
    PlaceTask(schedule, OnceAt(kJune1, 2, 0));
    schedule[0].PowerOn = static_cast<int>(PowerOnKind::On);
    schedule[0].OnDateTime = "06:00:00";
    Tick();
    clock.now = At(kJune1 + 1, 0, 0, 10);  // the date has turned: no task today
    // On the next date there is no task for today, so the suffix is empty.
    EXPECT_EQ(runner.PowerOnSuffix(), "");

    clock.now = At(kJune1, 2, 1);
    // With the moment cleared, On has nothing to measure from; After, which is a duration, still
    // gives 6 h, which is 360.
    runner.ClearScheduleMoment();
    EXPECT_EQ(runner.PowerOnSuffix(), "");
    schedule[0].PowerOn = static_cast<int>(PowerOnKind::After);  // a duration needs no moment
    EXPECT_EQ(runner.PowerOnSuffix(), "R0360");

    schedule[0].OnDateTime = "six";
    // An unreadable on time gives "" and logs its error.
    EXPECT_EQ(runner.PowerOnSuffix(), "");
    EXPECT_EQ(log.errors, (std::vector<std::string>{
                              "Error TimerReadTimer: 'six' is not a valid time (OnDateTime of "
                              "the task on 01.06.2026)"}));
    // 7 is not a power-on kind, so the suffix is empty.
    schedule[0].PowerOn = 7;
    EXPECT_EQ(runner.PowerOnSuffix(), "");
}

class ManagerScheduleRunnerTest : public ScheduleRunnerTest {
  protected:
    ManagerScheduleRunnerTest() : ScheduleRunnerTest(ScheduleRunnerOptions::Manager()) {}
};

TEST_F(ManagerScheduleRunnerTest, StartsAMinuteAheadWithOneMinuteAndKeepsTheMoment) {
    PlaceTask(schedule, OnceAt(kJune1, 2, 0, false));
    Tick();
    // Unlike the service, the manager keeps the moment on a date with no task.
    clock.now = At(kJune1 + 1, 0, 0);  // no task: the manager keeps the moment
    Tick();
    EXPECT_EQ(runner.ScheduleMoment(), At(kJune1, 2, 0));

    // The manager's window opens a minute ahead, so the tick at 01:59:00.250 starts it, and the
    // countdown is {1, 0} although the task is not server-only.
    auto started = TickFrom(At(kJune1, 1, 58, 0), 480);
    EXPECT_EQ(started, At(kJune1, 1, 59, 0, 250));
    EXPECT_EQ(countdowns, (std::vector<std::pair<int, int>>{{1, 0}}));  // whatever ServerOnly
    schedule[0].OffDateTime = "bad";
    runner.ForgetDay();
    runner.Refresh(clock.now);
    // The manager's errors carry the prefix "(2088): " instead of "Error TimerReadTimer: ".
    EXPECT_EQ(log.errors, (std::vector<std::string>{"(2088): 'bad' is not a valid date and time "
                                                    "(OffDateTime of the task on 01.06.2026)"}));
}

// The runner and the service's shutdown sequence together.
class AcceptingPower final : public PowerControl {
  public:
    // Records the action and answers success before returning.
    void Request(PowerAction action, Done done) override {
        requests.push_back(action);
        done(true, "");
    }
    bool CanSuspend() override { return true; }
    bool CanHibernate() override { return true; }
    std::vector<PowerAction> requests;
};

class ScheduledShutdownTest : public ::testing::Test {
  protected:
    ScheduledShutdownTest() { sequence.SetSettings({3, 2, 5, 0}); }

    // A sequence tick falls between Refresh and CheckStart, and the clock moves 250 ms after each
    // tick.
    void Tick() {
        runner.Refresh(clock.now);
        sequence.Tick();
        runner.CheckStart(clock.now);
        clock.now = Plus(clock.now, 250);
    }

    test::FakeClock clock{At(kJune1, 1, 59, 0)};
    TSchedulerCollection schedule;
    test::RecordingEvents events;
    test::RecordingLog log;
    test::RecordingUps ups;
    AcceptingPower power;
    ScheduleRunner runner{
        schedule, clock,
        ScheduleRunner::Outputs{
            events, [this](int server, int clients) { sequence.StartCountdown(server, clients); },
            log}};
    // The sequence takes the runner among its outputs, which is how its cancel reaches the
    // runner's active flag.
    ShutdownSequence sequence{{events, ups, runner, power, log}};
};

TEST_F(ScheduledShutdownTest, ATaskRaisesThreeAndTwentyAndShutsDownWithItsPowerOnDelay) {
    TaskValues task = OnceAt(kJune1, 2, 0, false);
    task.powerOn = PowerOnKind::On;
    task.onHour = 6;
    PlaceTask(schedule, task);
    // Stops at the first command sent to the UPS, or after four minutes of ticks.
    for (int i = 0; i < 4 * 240 && ups.sent.empty(); ++i)
        Tick();
    EXPECT_EQ(events.raised, (std::vector<int>{3, 20}));
    // The command carries the power-on suffix R0240, four hours after the 02:00 moment.
    EXPECT_EQ(ups.sent, (std::vector<std::string>{"S02R0240\r"}));
    // The send happens on the tick at 02:01:30.250, and that tick then moves the clock on another
    // 250 ms.
    EXPECT_EQ(clock.now, At(kJune1, 2, 1, 30, 500));  // two minutes after the start tick
    EXPECT_EQ(power.requests, (std::vector<PowerAction>{PowerAction::PowerOff}));
    EXPECT_EQ(runner.ScheduleMoment(), std::nullopt);  // cleared before the host goes down
}

TEST_F(ScheduledShutdownTest, TheManagersCancelEndsTheScheduledShutdownForGood) {
    PlaceTask(schedule, OnceAt(kJune1, 2, 0));
    // 160 ticks from 01:59:00 take the clock to 01:59:40; the countdown started at 01:59:30.250.
    for (int i = 0; i < 160; ++i)  // to 01:59:40, ten seconds into the countdown
        Tick();
    ASSERT_TRUE(runner.ScheduledShutdownActive());
    // BoardCancel raises event 4, sends "C\r" to the UPS and clears the runner's active flag.
    sequence.BoardCancel();
    EXPECT_FALSE(runner.ScheduledShutdownActive());
    for (int i = 0; i < 4 * 240; ++i)
        Tick();
    // Although the clock stays inside the window for a while, no second event 3 follows the
    // cancel.
    EXPECT_EQ(events.raised, (std::vector<int>{3, 20, 4}));
    EXPECT_EQ(ups.sent, (std::vector<std::string>{"C\r"}));
}

}  // namespace
}  // namespace qv
