#pragma once

#include "platform/clock.h"
#include "platform/disk_change_watch.h"
#include "platform/log_sink.h"
#include "shared/schedule_model.h"
#include "shared/schedule_runner.h"
#include "shared/scheduler_collection.h"

#include <functional>
#include <string>

namespace qv {

class SchedulerTab;

// The Scheduler tab's work on the program's schedule: loading it, colouring the calendar from
// it, creating, editing and deleting tasks through the task dialog and the schedule model, and
// saving it. Every change is saved at once, and today's task is looked up again; a file changed
// on disk meanwhile (qvctl, a network client) is read again before a change is applied to it.
class ScheduleEditor {
  public:
    struct Context {
        TSchedulerCollection& schedule;
        // The manager's running side, whose ScheduleMoment follows today's task.
        ScheduleRunner& runner;
        const Clock& clock;
        LogSink& log;
        std::string scheduleFile;  // "Schedule.xml" in the program directory
        // After each save: the service is told to load the schedule again (relay mode).
        std::function<void()> saved;
    };

    // Wires the tab's actions and calendar, which then shows the current year.
    ScheduleEditor(SchedulerTab& tab, Context context);

    // The file's tasks, when it exists, sorted; then the calendar.
    void ALoadScheduler();
    // Sorts and writes the file, then tells the service.
    void ASaveSchedule();
    // Colours the shown year's task days and looks up today's task again.
    void ABuildCalendar();
    // The task actions work on the first selected day.
    void ANewTask();
    void AEditTask();
    void ADelTask();
    // The current year with today selected.
    void AToday();
    // A change of the advanced face's tab: the calendar shows the current year.
    void ShowCurrentYear();

  private:
    struct Answer {
        bool ok;
        TaskValues values;  // as the dialog held them when it closed
    };

    // Reads the file again when someone else changed it since it was last read or written;
    // true when it did (the tasks found before are gone).
    bool TakeChangesOnDisk();
    // The task of the first selected day, if any.
    const TSchedulerCollectionItem* SelectedTask() const;
    // Shows the task dialog filled with `values`.
    Answer AskTask(const TaskValues& values);
    // After a change around `day`: its year is shown, the file saved, the calendar rebuilt.
    void Changed(int day);
    void ShowYearOf(int day);
    void SelectDay(int day);

    SchedulerTab& m_tab;
    Context m_context;
    DiskChangeWatch m_onDisk;
};

}  // namespace qv
