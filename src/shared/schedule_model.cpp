/*
 * Edits and checks the schedule collection, which stores a task as one item per day it fires on.
 * PlaceTask normalises the dialog's values, removes every item on a day the task selects, adds
 * fresh items and re-sorts. EditTask and RemoveTask use the same single removal pass, and
 * RemoveTask reads the series' range back from the item's texts. TaskValuesOfItem turns an item
 * back into dialog values, and ScheduleProblems reports what a loaded collection breaks, worded
 * through UnreadableItemText. The kind enums map to their texts through two tables whose positions
 * are the stored integers.
 */
#include "shared/schedule_model.h"

#include "shared/date_time.h"
#include "shared/text.h"

#include <algorithm>
#include <array>

namespace qv {

namespace {

using Item = TSchedulerCollectionItem;

// Indexed by the enum value; PowerOffKindOf accepts exactly this table's indices, so its length
// makes 0 to 3 the valid stored PowerOff values.
constexpr std::array<std::string_view, 4> kPowerOffTexts = {"Once", "Daily", "Weekly", "Monthly"};
// Same scheme for PowerOn: valid stored values are 0 to 4.
constexpr std::array<std::string_view, 5> kPowerOnTexts = {"Never", "On", "Same Day", "Next Day",
                                                           "After"};

// Removes every item for which `drop` holds, in one pass, keeping the order of the others.
// Pointers to items of the collection are invalid afterwards.
template <typename Predicate>
void RemoveItemsWhere(TSchedulerCollection& schedule, Predicate drop) {
    // Holds copies of the kept items in their original order.
    std::vector<Item> kept;
    for (const Item& item : schedule.Items()) {
        if (!drop(item))
            kept.push_back(item);
    }
    // When nothing was dropped the collection is left untouched, so item pointers stay valid in
    // that case only.
    if (kept.size() == schedule.Count())
        return;
    schedule.Clear();
    for (Item& item : kept)
        schedule.Add() = std::move(item);
}

// The values as the operations use them: the end day not before the first, "Once" ending on
// its first day.
TaskValues Normalised(TaskValues values) {
    // Example: a Daily task with firstDay 45000 and endDay 44990 gets endDay 45000 and covers one
    // day; a Once task ending 45010 is cut back to 45000.
    if (values.powerOff == PowerOffKind::Once || values.endDay < values.firstDay)
        values.endDay = values.firstDay;
    return values;
}

// An outside text in a log line: at most 64 bytes of it, its control bytes escaped so that it
// stays one line.
std::string Shown(std::string_view text) {
    constexpr size_t kLimit = 64;
    // substr clamps to the text's length, so a short text is taken whole; escaping happens after
    // the cut, so the result can exceed 64 bytes.
    std::string shown = EscapeControlBytes(text.substr(0, kLimit));
    // A 70-byte text shows its first 64 bytes and "..."; a text of exactly 64 bytes gets no
    // ellipsis.
    return text.size() > kLimit ? shown + "..." : shown;
}

std::string TaskDay(const Item& item) {
    return "the task on " + FormatDate(item.DateSchedule);
}

// An out-of-range PowerOn needs no time here; ScheduleProblems reports the bad kind on its own
// line.
bool NeedsPowerOnTime(int powerOn) {
    auto kind = PowerOnKindOf(powerOn);
    return kind && *kind != PowerOnKind::Never;
}

}  // namespace

std::string_view PowerOffKindText(PowerOffKind kind) {
    // at() throws std::out_of_range for a kind cast from an unchecked integer.
    return kPowerOffTexts.at(static_cast<size_t>(kind));
}

std::string_view PowerOnKindText(PowerOnKind kind) {
    return kPowerOnTexts.at(static_cast<size_t>(kind));
}

std::optional<PowerOffKind> PowerOffKindOf(int value) {
    if (value < 0 || value >= static_cast<int>(kPowerOffTexts.size()))
        return std::nullopt;
    return static_cast<PowerOffKind>(value);
}

std::optional<PowerOnKind> PowerOnKindOf(int value) {
    if (value < 0 || value >= static_cast<int>(kPowerOnTexts.size()))
        return std::nullopt;
    return static_cast<PowerOnKind>(value);
}

// Weekly compares weekdays and Monthly the day of the month, so a task first on the 31st selects
// only months that have a 31st.
bool SelectsDay(PowerOffKind kind, int firstDay, int day) {
    switch (kind) {
        case PowerOffKind::Once:
            return day == firstDay;
        case PowerOffKind::Daily:
            return true;
        case PowerOffKind::Weekly:
            return WeekdayOf(day) == WeekdayOf(firstDay);
        case PowerOffKind::Monthly:
            return DateOfDayNumber(day).day == DateOfDayNumber(firstDay).day;
    }
    // Reached only for a value outside the enumerators, which selects no day.
    return false;
}

void FillItem(TSchedulerCollectionItem& item, int day, const TaskValues& values) {
    item.Date = FormatDate(day);
    item.DateSchedule = day;
    item.ServerOnly = values.serverOnly;
    item.PowerOff = static_cast<int>(values.powerOff);
    item.PowerOn = static_cast<int>(values.powerOn);
    // The off moment carries this item's own day, not the first day, with seconds set to zero.
    item.OffDateTime = FormatDateTime(day, {values.offHour, values.offMinute, 0});
    // Every item of a series carries the same end, so RemoveTask and TaskValuesOfItem can recover
    // the range from any one of them.
    item.OffDateTimeEnd = FormatDate(values.endDay);
    item.OnDateTime = FormatTime({values.onHour, values.onMinute, 0});
}

const TSchedulerCollectionItem* FindTaskForDay(const TSchedulerCollection& schedule, int day) {
    return schedule.FindDay(day);
}

void PlaceTask(TSchedulerCollection& schedule, const TaskValues& given) {
    // With normalised values the loop below runs at least once, and a Once task adds exactly one
    // item.
    const TaskValues values = Normalised(given);
    auto selected = [&](int day) {
        return day >= values.firstDay && day <= values.endDay &&
               SelectsDay(values.powerOff, values.firstDay, day);
    };
    // Removing before adding clears every item on a selected day, duplicates included, so each
    // such day ends with only the new item.
    RemoveItemsWhere(schedule, [&](const Item& item) { return selected(item.DateSchedule); });
    // Example: Daily from day 100 to 102 adds items on 100, 101 and 102, after removing whatever
    // those days held.
    for (int day = values.firstDay; day <= values.endDay; ++day) {
        if (selected(day))
            FillItem(schedule.Add(), day, values);
    }
    // New items are appended at the end; the sort restores the order FindDay relies on.
    schedule.SortByDateSchedule();
}

void EditTask(TSchedulerCollection& schedule, const TSchedulerCollectionItem& item,
              const TaskValues& values) {
    // Removed first because the new values may not select the old day; otherwise the old item
    // would survive beside the new ones.
    schedule.Remove(&item);
    PlaceTask(schedule, values);
}

std::string RemoveTask(TSchedulerCollection& schedule, const TSchedulerCollectionItem& item) {
    // Everything needed from `item` is copied before the removal pass, which rebuilds the
    // collection and leaves the reference dangling.
    const Item* self = &item;
    const int start = item.DateSchedule;
    const int kindValue = item.PowerOff;
    auto kind = PowerOffKindOf(kindValue);
    // An end date before the item's own day still removes the item itself.
    int end = start;
    // An out-of-range kind is handled like Once: only the item itself is removed.
    if (kind && *kind != PowerOffKind::Once) {
        auto endDay = ReadDate(item.OffDateTimeEnd);
        // Returns before any change, so the collection stays whole.
        if (!endDay)
            return UnreadableItemText(item, "OffDateTimeEnd", item.OffDateTimeEnd, "date");
        end = std::max(end, *endDay);
    }
    RemoveItemsWhere(schedule, [&](const Item& other) {
        // Compared by address, so the item itself goes whatever its values.
        if (&other == self)
            return true;
        int day = other.DateSchedule;
        // Example: a Daily item on day 100 ending 103 removes Daily items on 101 to 103, while a
        // Weekly item on 102 stays.
        return kind && other.PowerOff == kindValue && day >= start && day <= end &&
               SelectsDay(*kind, start, day);
    });
    schedule.SortByDateSchedule();
    return {};
}

std::optional<LocalDateTime> OffMomentOf(const TSchedulerCollectionItem& item) {
    // The date part of OffDateTime is ignored; the day comes from DateSchedule, the collection's
    // key.
    auto read = ReadDateTime(item.OffDateTime);
    if (!read)
        return std::nullopt;
    LocalDateTime moment = DateOfDayNumber(item.DateSchedule);
    moment.hour = read->time.hour;
    moment.minute = read->time.minute;
    moment.second = read->time.second;
    return moment;
}

TaskValues TaskValuesOfItem(const TSchedulerCollectionItem& item, const LocalDateTime& now) {
    TaskValues values;
    values.serverOnly = item.ServerOnly;
    values.powerOff = PowerOffKindOf(item.PowerOff).value_or(PowerOffKind::Once);
    values.powerOn = PowerOnKindOf(item.PowerOn).value_or(PowerOnKind::Never);
    values.firstDay = item.DateSchedule;
    // An unreadable end reads as day 0, so max falls back to the item's own day.
    values.endDay = std::max(item.DateSchedule, ReadDate(item.OffDateTimeEnd).value_or(0));
    auto off = OffMomentOf(item);
    values.offHour = off ? off->hour : now.hour;
    values.offMinute = off ? off->minute : now.minute;
    auto on = ReadTime(item.OnDateTime);
    values.onHour = on ? on->hour : now.hour;
    values.onMinute = on ? on->minute : now.minute;
    return values;
}

std::vector<std::string> ScheduleProblems(const TSchedulerCollection& schedule) {
    std::vector<std::string> problems;
    // Days are collected twice over: in stored order to test sorting, then as a sorted copy to
    // count duplicates.
    std::vector<int> days;
    for (const Item& item : schedule.Items())
        days.push_back(item.DateSchedule);
    if (!std::is_sorted(days.begin(), days.end()))
        problems.push_back("the items are not in day order");
    std::sort(days.begin(), days.end());
    for (auto run = days.begin(); run != days.end();) {
        // upper_bound ends each run of equal days. Example: days 5, 5, 5, 8 give one line "3 items
        // for the day …" and none for 8.
        auto next = std::upper_bound(run, days.end(), *run);
        if (next - run > 1) {
            problems.push_back(std::to_string(next - run) + " items for the day " +
                               FormatDate(*run) + "; only one of them is used");
        }
        run = next;
    }
    for (const Item& item : schedule.Items()) {
        if (!PowerOffKindOf(item.PowerOff)) {
            problems.push_back("PowerOff " + std::to_string(item.PowerOff) +
                               " is not a power-off kind (" + TaskDay(item) + ")");
        }
        if (!PowerOnKindOf(item.PowerOn)) {
            problems.push_back("PowerOn " + std::to_string(item.PowerOn) +
                               " is not a power-on kind (" + TaskDay(item) + ")");
        }
        if (!ReadDateTime(item.OffDateTime)) {
            problems.push_back(
                UnreadableItemText(item, "OffDateTime", item.OffDateTime, "date and time"));
        }
        auto kind = PowerOffKindOf(item.PowerOff);
        // A Once item's end is never used, so its OffDateTimeEnd is not checked.
        if (kind && *kind != PowerOffKind::Once && !ReadDate(item.OffDateTimeEnd)) {
            problems.push_back(
                UnreadableItemText(item, "OffDateTimeEnd", item.OffDateTimeEnd, "date"));
        }
        // OnDateTime is required only when PowerOn is a valid kind other than Never.
        if (NeedsPowerOnTime(item.PowerOn) && !ReadTime(item.OnDateTime))
            problems.push_back(UnreadableItemText(item, "OnDateTime", item.OnDateTime, "time"));
    }
    return problems;
}

std::string UnreadableItemText(const TSchedulerCollectionItem& item, std::string_view property,
                               std::string_view text, std::string_view what) {
    return "'" + Shown(text) + "' is not a valid " + std::string(what) + " (" +
           std::string(property) + " of " + TaskDay(item) + ")";
}

}  // namespace qv
