/*
 * Tests the schedule model that works on a TSchedulerCollection. FillItem writes a TaskValues into
 * one item's text and integer fields. PlaceTask expands a task into one item per day that its kind
 * selects, replaces whatever those days held, and keeps the items sorted. RemoveTask deletes an
 * item together with the later items of its series. EditTask removes an item and places new
 * values. TaskValuesOfItem reads values back with fallbacks for unreadable texts, OffMomentOf
 * gives the power-off moment, and ScheduleProblems names what is wrong in a loaded collection. The
 * fixture's helpers list the days and power-off hours of the items in collection order.
 */
#include "shared/schedule_model.h"

#include "shared/date_time.h"

#include <gtest/gtest.h>

#include <set>

namespace qv {
namespace {

using Item = TSchedulerCollectionItem;

// A serial day number from DayNumber; for example, 15.12.2026 is 46371.
int Day(int year, int month, int day) {
    return DayNumber(year, month, day);
}

// By default the task powers off at hour 2 and is server-only.
TaskValues Task(PowerOffKind kind, int first, int end, int offHour = 2, bool serverOnly = true) {
    TaskValues values;
    values.powerOff = kind;
    values.firstDay = first;
    values.endDay = end;
    values.offHour = offHour;
    values.serverOnly = serverOnly;
    return values;
}

// A collection with helpers to see which days hold what.
class ScheduleModel : public ::testing::Test {
  protected:
    std::vector<int> Days() const {
        std::vector<int> days;
        for (const Item& item : schedule.Items())
            days.push_back(item.DateSchedule);
        return days;
    }
    // The power-off hour of every item, in order.
    std::vector<int> OffHours() const {
        std::vector<int> hours;
        for (const Item& item : schedule.Items())
            hours.push_back(OffMomentOf(item)->hour);
        return hours;
    }
    const Item& ItemOn(int day) const {
        const Item* item = FindTaskForDay(schedule, day);
        // EXPECT_NE records a failure but lets the function go on; the message names the missing
        // day as a formatted date.
        EXPECT_NE(item, nullptr) << FormatDate(day);
        return *item;
    }
    void Remove(int day) {
        const Item* item = FindTaskForDay(schedule, day);
        // ASSERT_NE stops only this helper on failure; the test itself keeps running.
        ASSERT_NE(item, nullptr) << FormatDate(day);
        // RemoveTask returns an empty string on success and an error text otherwise.
        EXPECT_EQ(RemoveTask(schedule, *item), "");
    }

    TSchedulerCollection schedule;
};

TEST_F(ScheduleModel, FillsAnItemInTheWrittenForm) {
    TaskValues values = Task(PowerOffKind::Weekly, Day(2026, 12, 1), Day(2027, 1, 26), 15, false);
    values.offMinute = 30;
    values.powerOn = PowerOnKind::NextDay;
    values.onHour = 7;
    values.onMinute = 5;
    Item item;
    // The item's day, 15 Dec, is a day inside the task's range, and it is the day that Date,
    // DateSchedule and OffDateTime take.
    FillItem(item, Day(2026, 12, 15), values);
    EXPECT_FALSE(item.ServerOnly);
    // Dates are written dd.mm.yyyy; OffDateTime adds the off time, OffDateTimeEnd holds only the
    // end date, and OnDateTime holds only a time.
    EXPECT_EQ(item.Date, "15.12.2026");
    EXPECT_EQ(item.DateSchedule, 46371);
    // Kinds are stored as their integer values: Weekly is 2 and NextDay is 3.
    EXPECT_EQ(item.PowerOff, 2);
    EXPECT_EQ(item.PowerOn, 3);
    EXPECT_EQ(item.OffDateTime, "15.12.2026 15:30:00");
    EXPECT_EQ(item.OffDateTimeEnd, "26.01.2027");
    EXPECT_EQ(item.OnDateTime, "07:05:00");
}

TEST_F(ScheduleModel, EachKindSelectsItsDaysInclusiveOfBothEnds) {
    struct Case {
        const char* what;
        TaskValues task;
        std::vector<int> days;
    } cases[] = {
        {"once ignores its end date",
         Task(PowerOffKind::Once, Day(2026, 5, 4), Day(2026, 5, 9)),
         {Day(2026, 5, 4)}},
        {"daily across a year end: two days in each year",
         Task(PowerOffKind::Daily, Day(2025, 12, 30), Day(2026, 1, 2)),
         {Day(2025, 12, 30), Day(2025, 12, 31), Day(2026, 1, 1), Day(2026, 1, 2)}},
        {"weekly from a Tuesday to a Tuesday",
         Task(PowerOffKind::Weekly, Day(2026, 12, 1), Day(2026, 12, 29)),
         {Day(2026, 12, 1), Day(2026, 12, 8), Day(2026, 12, 15), Day(2026, 12, 22),
          Day(2026, 12, 29)}},
        {"weekly ending on a Monday",
         Task(PowerOffKind::Weekly, Day(2026, 12, 1), Day(2026, 12, 28)),
         {Day(2026, 12, 1), Day(2026, 12, 8), Day(2026, 12, 15), Day(2026, 12, 22)}},
        {"monthly on the 31st: months with 31 days only",
         Task(PowerOffKind::Monthly, Day(2026, 1, 31), Day(2026, 12, 31)),
         {Day(2026, 1, 31), Day(2026, 3, 31), Day(2026, 5, 31), Day(2026, 7, 31), Day(2026, 8, 31),
          Day(2026, 10, 31), Day(2026, 12, 31)}},
        {"monthly on the 15th across a year end",
         Task(PowerOffKind::Monthly, Day(2026, 11, 15), Day(2027, 2, 14)),
         {Day(2026, 11, 15), Day(2026, 12, 15), Day(2027, 1, 15)}},
        {"an end before the first date is the first date",
         Task(PowerOffKind::Daily, Day(2026, 5, 4), Day(2026, 5, 1)),
         {Day(2026, 5, 4)}},
    };
    for (const auto& c : cases) {
        // Each case starts from an empty collection.
        schedule.Clear();
        PlaceTask(schedule, c.task);
        EXPECT_EQ(Days(), c.days) << c.what;
        for (const Item& item : schedule.Items()) {
            // Every placed item stores the task's kind as an int and a Date text that matches its
            // DateSchedule.
            EXPECT_EQ(item.PowerOff, static_cast<int>(c.task.powerOff)) << c.what;
            EXPECT_EQ(item.Date, FormatDate(item.DateSchedule)) << c.what;
        }
    }
}

TEST_F(ScheduleModel, WeeklyItemsAllFallOnTheFirstDatesWeekday) {
    PlaceTask(schedule, Task(PowerOffKind::Weekly, Day(2026, 12, 1), Day(2028, 1, 1)));
    // 1 Dec 2026 plus 56 weeks is 28 Dec 2027, so there are 57 items; the next Tuesday, 4 Jan
    // 2028, falls after the end.
    EXPECT_EQ(schedule.Count(), 57u);  // 1 Dec 2026 to 28 Dec 2027, every seventh day
    for (const Item& item : schedule.Items())
        EXPECT_EQ(WeekdayOf(item.DateSchedule), 2) << item.Date;  // Tuesday
}

// A monthly task started on 29 February fires on the 29th of every month that has one; of the
// Februaries only those of leap years have it.
TEST_F(ScheduleModel, MonthlyOnTheTwentyNinthOfFebruaryMeetsFebruaryOnlyInLeapYears) {
    // The end, 1 Mar 2032, includes 29 Feb 2032.
    PlaceTask(schedule, Task(PowerOffKind::Monthly, Day(2024, 2, 29), Day(2032, 3, 1)));
    std::set<int> februaries;
    for (const Item& item : schedule.Items()) {
        LocalDateTime date = DateOfDayNumber(item.DateSchedule);
        EXPECT_EQ(date.day, 29);
        if (date.month == 2)
            februaries.insert(date.year);
    }
    EXPECT_EQ(februaries, (std::set<int>{2024, 2028, 2032}));
    // 97 months from February 2024 to February 2032, less the six Februaries without a 29th.
    EXPECT_EQ(schedule.Count(), 91u);
}

TEST_F(ScheduleModel, PlacingOverDaysReplacesThemAndKeepsTheRest) {
    PlaceTask(schedule, Task(PowerOffKind::Daily, Day(2026, 6, 1), Day(2026, 6, 10), 2));
    // The second task replaces 5 to 7 June with hour 3 and not server-only; the days outside its
    // range keep the first task.
    PlaceTask(schedule, Task(PowerOffKind::Daily, Day(2026, 6, 5), Day(2026, 6, 7), 3, false));
    ASSERT_EQ(schedule.Count(), 10u);
    EXPECT_EQ(OffHours(), (std::vector<int>{2, 2, 2, 2, 3, 3, 3, 2, 2, 2}));
    EXPECT_FALSE(ItemOn(Day(2026, 6, 6)).ServerOnly);
    EXPECT_TRUE(ItemOn(Day(2026, 6, 8)).ServerOnly);
    // The kept item still carries its original series end, and removal later goes by that end.
    EXPECT_EQ(ItemOn(Day(2026, 6, 8)).OffDateTimeEnd, "10.06.2026");

    // A once task replaces only its own day.
    PlaceTask(schedule, Task(PowerOffKind::Once, Day(2026, 6, 9), Day(2026, 6, 9), 4));
    EXPECT_EQ(OffHours(), (std::vector<int>{2, 2, 2, 2, 3, 3, 3, 2, 4, 2}));
    // PowerOff 0 is Once.
    EXPECT_EQ(ItemOn(Day(2026, 6, 9)).PowerOff, 0);
}

TEST_F(ScheduleModel, PlacingKeepsOneItemPerDayAndTheCollectionSorted) {
    // A file written elsewhere: out of order, and two items for 3 June.
    for (int day : {Day(2026, 6, 20), Day(2026, 6, 3), Day(2026, 6, 1), Day(2026, 6, 3)}) {
        // Add appends without sorting, so this builds a collection out of order with two items on
        // 3 June.
        FillItem(schedule.Add(), day, Task(PowerOffKind::Once, day, day, 1));
    }
    PlaceTask(schedule, Task(PowerOffKind::Daily, Day(2026, 6, 2), Day(2026, 6, 4), 5));
    EXPECT_EQ(Days(), (std::vector<int>{Day(2026, 6, 1), Day(2026, 6, 2), Day(2026, 6, 3),
                                        Day(2026, 6, 4), Day(2026, 6, 20)}));
    // Both 3 June items give way to a single item of the new task, and the items end up sorted: 1,
    // 2, 3, 4 and 20 June.
    EXPECT_EQ(OffHours(), (std::vector<int>{1, 5, 5, 5, 1}));
}

TEST_F(ScheduleModel, RemovingADayOfASeriesRemovesItAndTheRestOfTheSeries) {
    PlaceTask(schedule, Task(PowerOffKind::Daily, Day(2026, 6, 1), Day(2026, 6, 5)));
    PlaceTask(schedule, Task(PowerOffKind::Once, Day(2026, 6, 8), Day(2026, 6, 8)));
    // Removing 3 June takes 3, 4 and 5 June, the rest of that daily series; 1 and 2 June stay, and
    // so does the once task on 8 June.
    Remove(Day(2026, 6, 3));
    EXPECT_EQ(Days(), (std::vector<int>{Day(2026, 6, 1), Day(2026, 6, 2), Day(2026, 6, 8)}));

    Remove(Day(2026, 6, 1));
    EXPECT_EQ(Days(), (std::vector<int>{Day(2026, 6, 8)}));
    Remove(Day(2026, 6, 8));
    EXPECT_EQ(schedule.Count(), 0u);
}

TEST_F(ScheduleModel, RemovingASeriesKeepsItemsOfOtherKindsInItsRange) {
    PlaceTask(schedule, Task(PowerOffKind::Daily, Day(2026, 6, 1), Day(2026, 6, 14)));
    PlaceTask(schedule, Task(PowerOffKind::Once, Day(2026, 6, 3), Day(2026, 6, 3), 9));
    // A weekly series on the Wednesdays 10 and 17 June replaces the daily 10 June.
    PlaceTask(schedule, Task(PowerOffKind::Weekly, Day(2026, 6, 10), Day(2026, 6, 17), 7));
    // Removing the daily series from 1 June clears its daily items up to 14 June, but the once
    // item on 3 June and the weekly item on 10 June stay, because they are of other kinds.
    Remove(Day(2026, 6, 1));
    EXPECT_EQ(Days(), (std::vector<int>{Day(2026, 6, 3), Day(2026, 6, 10), Day(2026, 6, 17)}));
    EXPECT_EQ(OffHours(), (std::vector<int>{9, 7, 7}));
}

TEST_F(ScheduleModel, RemovingAWeeklyOrMonthlySeriesFollowsItsKind) {
    PlaceTask(schedule, Task(PowerOffKind::Monthly, Day(2026, 1, 31), Day(2026, 12, 31)));
    // Removing 31 July takes July, August, October and December, the later dates of that monthly
    // series.
    Remove(Day(2026, 7, 31));
    EXPECT_EQ(Days(), (std::vector<int>{Day(2026, 1, 31), Day(2026, 3, 31), Day(2026, 5, 31)}));

    schedule.Clear();
    PlaceTask(schedule, Task(PowerOffKind::Weekly, Day(2026, 12, 1), Day(2026, 12, 29)));
    // Removing 15 Dec takes 15, 22 and 29 Dec.
    Remove(Day(2026, 12, 15));
    EXPECT_EQ(Days(), (std::vector<int>{Day(2026, 12, 1), Day(2026, 12, 8)}));
}

TEST_F(ScheduleModel, RemovingWithAnUnreadableEndDateRemovesNothing) {
    PlaceTask(schedule, Task(PowerOffKind::Daily, Day(2026, 6, 1), Day(2026, 6, 3)));
    // When the end date cannot be read, RemoveTask returns its error and leaves all three items in
    // place.
    schedule[1].OffDateTimeEnd = "someday";
    EXPECT_EQ(RemoveTask(schedule, schedule[1]),
              "'someday' is not a valid date (OffDateTimeEnd of the task on 02.06.2026)");
    EXPECT_EQ(schedule.Count(), 3u);

    // An end before the item's own day still removes the item.
    schedule[1].OffDateTimeEnd = "01.06.2026";
    // With the end on 1 June, before the item's own day, only the item on 2 June goes.
    EXPECT_EQ(RemoveTask(schedule, schedule[1]), "");
    EXPECT_EQ(Days(), (std::vector<int>{Day(2026, 6, 1), Day(2026, 6, 3)}));
}

TEST_F(ScheduleModel, EditingReplacesTheItemAndWhateverItsNewDayHeld) {
    PlaceTask(schedule, Task(PowerOffKind::Once, Day(2026, 6, 1), Day(2026, 6, 1), 1));
    PlaceTask(schedule, Task(PowerOffKind::Once, Day(2026, 6, 5), Day(2026, 6, 5), 5));

    // Moving the task of 1 June onto 5 June leaves one item there, the edited one.
    EditTask(schedule, ItemOn(Day(2026, 6, 1)),
             Task(PowerOffKind::Once, Day(2026, 6, 5), Day(2026, 6, 5), 8));
    // The item of 1 June is gone, and the edited values take the place of what 5 June held.
    EXPECT_EQ(Days(), (std::vector<int>{Day(2026, 6, 5)}));
    EXPECT_EQ(OffHours(), (std::vector<int>{8}));

    // Editing a once task into a series.
    EditTask(schedule, ItemOn(Day(2026, 6, 5)),
             Task(PowerOffKind::Daily, Day(2026, 6, 4), Day(2026, 6, 6), 3));
    EXPECT_EQ(Days(), (std::vector<int>{Day(2026, 6, 4), Day(2026, 6, 5), Day(2026, 6, 6)}));
    // The once item becomes a daily series from 4 to 6 June at hour 3.
    EXPECT_EQ(OffHours(), (std::vector<int>{3, 3, 3}));
}

TEST_F(ScheduleModel, EditingAnItemOfASeriesLeavesTheOtherDays) {
    PlaceTask(schedule, Task(PowerOffKind::Daily, Day(2026, 6, 1), Day(2026, 6, 3), 2));
    EditTask(schedule, ItemOn(Day(2026, 6, 2)),
             Task(PowerOffKind::Once, Day(2026, 6, 9), Day(2026, 6, 9), 6));
    // Only 2 June is removed from the series; the edit then places a once task on 9 June.
    EXPECT_EQ(Days(), (std::vector<int>{Day(2026, 6, 1), Day(2026, 6, 3), Day(2026, 6, 9)}));
    EXPECT_EQ(OffHours(), (std::vector<int>{2, 2, 6}));
}

TEST_F(ScheduleModel, TaskValuesOfAnItemFallBackWhereTextsCannotBeRead) {
    const LocalDateTime now{2026, 3, 1, 10, 45, 12, 0};
    TaskValues written = Task(PowerOffKind::Weekly, Day(2026, 6, 2), Day(2026, 6, 30), 15, false);
    written.offMinute = 20;
    written.powerOn = PowerOnKind::After;
    written.onHour = 1;
    written.onMinute = 30;
    Item item;
    FillItem(item, Day(2026, 6, 9), written);

    // firstDay reads back as the item's own day, 9 June, not the series start of 2 June.
    TaskValues read = TaskValuesOfItem(item, now);
    EXPECT_FALSE(read.serverOnly);
    EXPECT_EQ(read.powerOff, PowerOffKind::Weekly);
    EXPECT_EQ(read.firstDay, Day(2026, 6, 9));  // the item's own day
    EXPECT_EQ(read.endDay, Day(2026, 6, 30));
    EXPECT_EQ(read.offHour, 15);
    EXPECT_EQ(read.offMinute, 20);
    EXPECT_EQ(read.powerOn, PowerOnKind::After);
    EXPECT_EQ(read.onHour, 1);
    EXPECT_EQ(read.onMinute, 30);

    // The 12-hour form "3:20:00 PM" reads as hour 15.
    item.OffDateTime = "09.06.2026 3:20:00 PM";  // another regional form reads the same
    EXPECT_EQ(TaskValuesOfItem(item, now).offHour, 15);

    item.OffDateTimeEnd = "?";
    item.OffDateTime = "09.06.2026 at noon";
    item.OnDateTime = "";
    item.PowerOff = 9;
    item.PowerOn = -1;
    // Each unreadable field falls back: the end date becomes the item's day, the off and on times
    // take now's 10:45, PowerOff 9 becomes Once and PowerOn -1 becomes Never.
    read = TaskValuesOfItem(item, now);
    EXPECT_EQ(read.endDay, Day(2026, 6, 9));
    EXPECT_EQ(read.offHour, 10);
    EXPECT_EQ(read.offMinute, 45);
    EXPECT_EQ(read.onHour, 10);
    EXPECT_EQ(read.onMinute, 45);
    EXPECT_EQ(read.powerOff, PowerOffKind::Once);
    EXPECT_EQ(read.powerOn, PowerOnKind::Never);

    item.OffDateTimeEnd = "01.01.2026";  // before the item's day
    // An end before the item's day is raised to that day.
    EXPECT_EQ(TaskValuesOfItem(item, now).endDay, Day(2026, 6, 9));
}

TEST_F(ScheduleModel, TheMomentTakesItsDayFromDateSchedule) {
    Item item;
    FillItem(item, Day(2026, 3, 4), Task(PowerOffKind::Once, Day(2026, 3, 4), Day(2026, 3, 4)));
    item.OffDateTime = "03/04/2026 11:15:00 PM";  // US form of the same day
    // Only the time comes from the text; the day always comes from DateSchedule. A text with no
    // date yields nullopt.
    EXPECT_EQ(OffMomentOf(item), (LocalDateTime{2026, 3, 4, 23, 15, 0, 0}));
    item.OffDateTime = "05.03.2026 23:15:00";  // a text naming another day
    EXPECT_EQ(OffMomentOf(item), (LocalDateTime{2026, 3, 4, 23, 15, 0, 0}));
    item.OffDateTime = "23:15:00";
    EXPECT_EQ(OffMomentOf(item), std::nullopt);
}

TEST_F(ScheduleModel, ProblemsOfALoadedScheduleAreNamedOneLineEach) {
    EXPECT_TRUE(ScheduleProblems(schedule).empty());
    PlaceTask(schedule, Task(PowerOffKind::Daily, Day(2026, 6, 1), Day(2026, 6, 3)));
    EXPECT_TRUE(ScheduleProblems(schedule).empty());

    // Add returns a reference to the new item. The problems come back in this order: the order
    // check first, then duplicate days, then each item's fields in collection order.
    Item& late = schedule.Add();  // out of order, and a second item for 2 June
    FillItem(late, Day(2026, 6, 2), Task(PowerOffKind::Once, Day(2026, 6, 2), Day(2026, 6, 2)));
    late.OffDateTime = "02.06.2026 25:00:00";
    late.PowerOn = 1;
    // The CR LF appears escaped as \r\n in the problem text, so the message stays on one line.
    late.OnDateTime = "noon\r\nforged line";
    // An empty end date counts as a problem and is quoted as ''.
    schedule[0].OffDateTimeEnd = "";
    schedule[1].PowerOff = 4;
    schedule[1].PowerOn = 5;
    EXPECT_EQ(ScheduleProblems(schedule),
              (std::vector<std::string>{
                  "the items are not in day order",
                  "2 items for the day 02.06.2026; only one of them is used",
                  "'' is not a valid date (OffDateTimeEnd of the task on 01.06.2026)",
                  "PowerOff 4 is not a power-off kind (the task on 02.06.2026)",
                  "PowerOn 5 is not a power-on kind (the task on 02.06.2026)",
                  "'02.06.2026 25:00:00' is not a valid date and time (OffDateTime of the task "
                  "on 02.06.2026)",
                  "'noon\\r\\nforged line' is not a valid time (OnDateTime of the task on "
                  "02.06.2026)",
              }));
}

TEST_F(ScheduleModel, KindsHaveTheDialogsTexts) {
    EXPECT_EQ(PowerOffKindText(PowerOffKind::Monthly), "Monthly");
    EXPECT_EQ(PowerOnKindText(PowerOnKind::SameDay), "Same Day");
    EXPECT_EQ(PowerOnKindText(PowerOnKind::NextDay), "Next Day");
    // Integers map to kinds or nullopt: 3 is a power-off kind but 4 is not; 4 is a power-on kind
    // but -1 is not.
    EXPECT_EQ(PowerOffKindOf(3), PowerOffKind::Monthly);
    EXPECT_EQ(PowerOffKindOf(4), std::nullopt);
    EXPECT_EQ(PowerOnKindOf(4), PowerOnKind::After);
    EXPECT_EQ(PowerOnKindOf(-1), std::nullopt);
}

}  // namespace
}  // namespace qv
