#pragma once

#include "platform/clock.h"
#include "shared/date_text.h"
#include "shared/scheduler_collection.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// A scheduled power-off task is kept as one item per day on which it fires; a recurring task is
// expanded into the days it selects between its first and end dates, each item repeating the
// task's values. The item's day is its DateSchedule; the date texts only describe it.

// The days a task fires on; the values are the items' PowerOff.
enum class PowerOffKind { Once = 0, Daily = 1, Weekly = 2, Monthly = 3 };
// When the UPS switches its output on again; the values are the items' PowerOn.
enum class PowerOnKind { Never = 0, On = 1, SameDay = 2, NextDay = 3, After = 4 };

// "Once", "Daily", "Weekly", "Monthly"; "Never", "On", "Same Day", "Next Day", "After".
std::string_view PowerOffKindText(PowerOffKind kind);
std::string_view PowerOnKindText(PowerOnKind kind);
std::optional<PowerOffKind> PowerOffKindOf(int value);
std::optional<PowerOnKind> PowerOnKindOf(int value);

// The values of one task as the task dialog edits them. Days are day numbers; the end day is
// never before the first day (the operations below move it up), and a "Once" task ends on its
// first day.
struct TaskValues {
    bool serverOnly = true;
    PowerOffKind powerOff = PowerOffKind::Once;
    int firstDay = 0;
    int endDay = 0;
    int offHour = 0;
    int offMinute = 0;
    PowerOnKind powerOn = PowerOnKind::Never;
    int onHour = 0;
    int onMinute = 0;
};

// Whether a task of `kind` that starts on `firstDay` fires on `day` (within its range): every
// day, the same weekday, or the same day of the month (a month without it gets none).
bool SelectsDay(PowerOffKind kind, int firstDay, int day);

// Fills the item of `day` from the task's values; dates and times in the form of date_text.h.
void FillItem(TSchedulerCollectionItem& item, int day, const TaskValues& values);

// The item of a day in a collection sorted by DateSchedule, or null.
const TSchedulerCollectionItem* FindTaskForDay(const TSchedulerCollection& schedule, int day);

// Adds the items of a task: every day the task selects from its first to its end day gets a new
// item, replacing whatever that day held (also every duplicate); other days keep theirs. The
// collection stays sorted.
void PlaceTask(TSchedulerCollection& schedule, const TaskValues& values);

// Replaces the task of `item` by `values`: the item is removed, then the values are placed as
// by PlaceTask. A "Once" task moved onto a day that holds another item replaces that item too,
// so that every day keeps one item (lookups find one item per day).
void EditTask(TSchedulerCollection& schedule, const TSchedulerCollectionItem& item,
              const TaskValues& values);

// Removes a "Once" item, or a series item and the later items of its series: every day from the
// item's day to the series' end date (OffDateTimeEnd) that the item's kind selects, when that
// day's item has the same PowerOff. Earlier days of the series and items of other kinds stay.
// The item itself always goes. Empty on success; when the end date of a series cannot be read,
// the reason, and nothing is removed.
std::string RemoveTask(TSchedulerCollection& schedule, const TSchedulerCollectionItem& item);

// The item's power-off moment: its day (DateSchedule) at the time of OffDateTime, or nothing
// when that text cannot be read.
std::optional<LocalDateTime> OffMomentOf(const TSchedulerCollectionItem& item);

// The dialog's values for editing an item: first day = the item's day, end day =
// OffDateTimeEnd (the item's day when unreadable), power-off time from OffDateTime and power-on
// time from OnDateTime (the time of `now` when unreadable). Kinds out of range read as "Once"
// and "Never".
TaskValues TaskValuesOfItem(const TSchedulerCollectionItem& item, const LocalDateTime& now);

// The problems of a loaded schedule, one line each: items out of day order, several items for
// one day, texts that cannot be read, kinds out of range. Empty for a sound schedule.
std::vector<std::string> ScheduleProblems(const TSchedulerCollection& schedule);

// "'TEXT' is not a valid WHAT (PROPERTY of the task on dd.mm.yyyy)": the line for an unreadable
// text of an item, shared by the schedule check and the running side.
std::string UnreadableItemText(const TSchedulerCollectionItem& item, std::string_view property,
                               std::string_view text, std::string_view what);

}  // namespace qv
