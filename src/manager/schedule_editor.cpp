/*
 * Applies the Scheduler tab's actions to the schedule collection and keeps the file, the calendar
 * and the runner in step. Edit and delete reload a file changed on disk both before and after the
 * dialog; a new task reloads only after it. The answer is applied through PlaceTask, EditTask or
 * RemoveTask, then Changed saves and rebuilds the calendar. Rebuilding also makes the runner
 * forget and recompute today's task. The disk watch is reset on each load and each successful
 * save, so the editor's own writes never count as outside changes.
 */
#include "manager/schedule_editor.h"

#include "manager/scheduler_tab.h"
#include "manager/task_colours.h"
#include "manager/task_dialog.h"
#include "manager/year_planner.h"
#include "platform/file_io.h"
#include "shared/date_time.h"

#include <QAction>
#include <exception>

namespace qv {

ScheduleEditor::ScheduleEditor(SchedulerTab& tab, Context context)
    : m_tab(tab), m_context(std::move(context)), m_onDisk(m_context.scheduleFile) {
    QObject::connect(m_tab.ANewTask, &QAction::triggered, &m_tab, [this] { ANewTask(); });
    QObject::connect(m_tab.AEditTask, &QAction::triggered, &m_tab, [this] { AEditTask(); });
    QObject::connect(m_tab.ADelTask, &QAction::triggered, &m_tab, [this] { ADelTask(); });
    QObject::connect(m_tab.AToday, &QAction::triggered, &m_tab, [this] { AToday(); });
    // Turning to another year redraws that year's task colours.
    m_tab.Calendar->SetYearChanged([this] { ABuildCalendar(); });
    ShowCurrentYear();
}

void ScheduleEditor::ALoadScheduler() {
    // The watch is reset even when the file is missing or fails to load, so the same state is not
    // reloaded on every action.
    m_onDisk.Remember();
    try {
        if (FileExists(m_context.scheduleFile))
            m_context.schedule.LoadFromFile(m_context.scheduleFile);
    } catch (const std::exception& error) {
        // A load error is logged, and the calendar is still rebuilt from whatever the collection
        // holds.
        m_context.log.Error(std::string("(2392): ") + error.what());
    }
    m_context.schedule.SortByDateSchedule();
    ABuildCalendar();
}

void ScheduleEditor::ASaveSchedule() {
    m_context.schedule.SortByDateSchedule();
    std::string error = m_context.schedule.SaveToFile(m_context.scheduleFile);
    // Only a successful write resets the watch; after a failed one, a later change on disk is
    // still picked up.
    if (error.empty())
        m_onDisk.Remember();
    // The service is told only after a successful write, and an exception it throws is logged like
    // a write error.
    if (error.empty() && m_context.saved) {
        try {
            m_context.saved();
        } catch (const std::exception& failure) {
            error = failure.what();
        }
    }
    if (!error.empty())
        m_context.log.Error("(2407): " + error);
}

void ScheduleEditor::ABuildCalendar() {
    YearPlanner& calendar = *m_tab.Calendar;
    const LocalDateTime now = m_context.clock.Now();
    calendar.ClearCellColours();
    for (int month = 1; month <= 12; ++month) {
        // Every day of the shown year is checked, with DaysInMonth giving 28 to 31 per month. Only
        // days holding a task get a colour; the rest stay cleared.
        for (int day = 1; day <= DaysInMonth(calendar.Year(), month); ++day) {
            YearPlanner::Cell cell{month, day};
            if (auto* item = FindTaskForDay(m_context.schedule, *calendar.CellDate(cell)))
                calendar.SetCellColour(cell, TaskColour(*item, now));
        }
    }
    calendar.SetToday(DayNumber(now));
    // Today's task, new or changed, takes effect at once.
    m_context.runner.ForgetDay();
    m_context.runner.Refresh(now);
}

ScheduleEditor::Answer ScheduleEditor::AskTask(const TaskValues& values) {
    auto dialog = m_tab.NewTaskDialog();
    dialog->SetRangeChosen(
        [this](int firstDay, int endDay) { m_tab.Calendar->SelectRange(firstDay, endDay); });
    dialog->SetValues(values);
    bool ok = m_tab.RunTaskDialog(*dialog);
    // The values come back even on cancel, so callers select the dialog's first day either way.
    return {ok, dialog->Values()};
}

void ScheduleEditor::ANewTask() {
    const LocalDateTime now = m_context.clock.Now();
    TaskValues values;
    // A new task starts on the first selected day or today and lasts one day, with both times set
    // to the current hour and minute.
    values.firstDay = m_tab.Calendar->SelectionStart().value_or(DayNumber(now));
    values.endDay = values.firstDay;
    values.offHour = values.onHour = now.hour;
    values.offMinute = values.onMinute = now.minute;
    Answer answer = AskTask(values);
    if (answer.ok) {
        // The file is reloaded only once the dialog is accepted, just before the task is placed.
        TakeChangesOnDisk();
        PlaceTask(m_context.schedule, answer.values);
        Changed(answer.values.firstDay);
    }
    SelectDay(answer.values.firstDay);
}

void ScheduleEditor::AEditTask() {
    TakeChangesOnDisk();
    const TSchedulerCollectionItem* item = SelectedTask();
    if (!item)
        return;
    // SelectedTask found a task, so the selection start is set and can be dereferenced.
    const int day = *m_tab.Calendar->SelectionStart();
    Answer answer = AskTask(TaskValuesOfItem(*item, m_context.clock.Now()));
    if (answer.ok) {
        // Someone else may have changed the file while the dialog was open.
        if (TakeChangesOnDisk() && !(item = FindTaskForDay(m_context.schedule, day)))
            return;
        // After a reload, item was found again by day in the new collection; if that day had lost
        // its task, the edit was dropped above.
        EditTask(m_context.schedule, *item, answer.values);
        Changed(answer.values.firstDay);
    }
    SelectDay(answer.values.firstDay);
}

void ScheduleEditor::ADelTask() {
    TakeChangesOnDisk();
    const TSchedulerCollectionItem* item = SelectedTask();
    if (!item)
        return;
    // The day is kept as a number because a reload may replace the collection item points into.
    const int day = item->DateSchedule;
    // A series shows what goes with it: the day and the rest of the series.
    if (item->PowerOff != static_cast<int>(PowerOffKind::Once)) {
        ShowYearOf(day);
        // The range ends at the series' end day as computed for now.
        m_tab.Calendar->SelectRange(day, TaskValuesOfItem(*item, m_context.clock.Now()).endDay);
    }
    if (m_tab.ConfirmDelete()) {
        if (TakeChangesOnDisk() && !(item = FindTaskForDay(m_context.schedule, day)))
            return;
        // A failed removal is only logged; nothing is saved and the calendar stays as it was.
        std::string error = RemoveTask(m_context.schedule, *item);
        if (error.empty()) {
            Changed(day);
        } else {
            m_context.log.Error(error);
        }
    }
    // Whatever the outcome, only the task's day is left selected.
    SelectDay(day);
}

bool ScheduleEditor::TakeChangesOnDisk() {
    if (!m_onDisk.Changed())
        return false;
    ALoadScheduler();
    return true;
}

const TSchedulerCollectionItem* ScheduleEditor::SelectedTask() const {
    auto start = m_tab.Calendar->SelectionStart();
    // With no selection there is no task.
    return start ? FindTaskForDay(m_context.schedule, *start) : nullptr;
}

void ScheduleEditor::AToday() {
    ShowCurrentYear();
    SelectDay(DayNumber(m_context.clock.Now()));
}

void ScheduleEditor::ShowCurrentYear() {
    m_tab.Calendar->SetYear(m_context.clock.Now().year);
}

void ScheduleEditor::Changed(int day) {
    ShowYearOf(day);
    ASaveSchedule();
    ABuildCalendar();
}

void ScheduleEditor::ShowYearOf(int day) {
    m_tab.Calendar->SetYear(DateOfDayNumber(day).year);
}

void ScheduleEditor::SelectDay(int day) {
    m_tab.Calendar->SelectRange(day, day);
}

}  // namespace qv
