/*
 * Tests the Scheduler tab's schedule editor through its calendar, menu actions and task dialog,
 * with the clock fixed at kNow. MakePage builds a fresh tab and editor and installs hooks that
 * answer the task dialog with answer and the delete question with confirm, counting each call. A
 * saved change goes to Schedule.xml in the fixture's home, and the editor's reload hook posts
 * LoadScheduler through the relay onto the board, where Posted takes it off. Each test then checks
 * the in-memory schedule, the file read back by FileTasks, the post, the selection and the colours
 * read back by ColouredCells.
 */
#include "manager/schedule_editor.h"

#include "manager/board_relay.h"
#include "manager/planner_mouse.h"
#include "manager/scheduler_tab.h"
#include "manager/task_colours.h"
#include "manager/task_dialog.h"
#include "manager/year_planner.h"
#include "shared/board_fixture.h"
#include "shared/board_posts.h"
#include "shared/date_time.h"
#include "support/recording_sinks.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QMenu>
#include <QRadioButton>
#include <QTimeEdit>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>
#include "manager/qstring_printer.h"

namespace qv {
namespace {

using Cell = YearPlanner::Cell;
using test::Click;

// Every test starts at this moment. It is why a new task's times default to 12:00, and why a task
// at 12:00 today already counts as passed.
constexpr LocalDateTime kNow{2024, 5, 15, 12, 0, 0, 0};  // a Wednesday

int Day(int year, int month, int day) {
    return DayNumber(year, month, day);
}

// Only the power-off kind, the first and end day numbers and the off time are set; every other
// field keeps TaskValues' defaults.
TaskValues Task(PowerOffKind kind, int first, int end, int offHour, int offMinute = 0) {
    TaskValues values;
    values.powerOff = kind;
    values.firstDay = first;
    values.endDay = end;
    values.offHour = offHour;
    values.offMinute = offMinute;
    return values;
}

// A day's colour by its name in the page's colour table.
std::string ColourName(const QColor& colour) {
    // Each of the four task colours is given its name here. Any other colour falls back to Qt's
    // "#rrggbb" form, so an unexpected colour still reads clearly in a failure.
    const std::pair<QColor, const char*> names[] = {{kTaskToComeColour, "lime"},
                                                    {kWeekendTaskToComeColour, "green"},
                                                    {kTaskPassedColour, "money green"},
                                                    {kWeekendTaskPassedColour, "teal"}};
    for (const auto& [known, name] : names) {
        if (colour == known)
            return name;
    }
    return colour.name().toStdString();
}

using Coloured = std::tuple<int, int, std::string>;  // month, day, colour

// The Scheduler tab and its editor over a schedule, with the manager's relay beside the
// fixture's "service" board. Every dialog and question is answered by the test.
class ScheduleEditorTest : public test::BoardTest {
  protected:
    void SetUp() override {
        BoardTest::SetUp();
        clock.now = kNow;
        MakePage(home.File("Schedule.xml"));
    }

    void MakePage(const std::string& file) {
        // The old editor goes first, while the tab it was built over still exists.
        editor.reset();
        tab = std::make_unique<SchedulerTab>(texts);
        editor = std::make_unique<ScheduleEditor>(
            *tab, ScheduleEditor::Context{schedule, runner, clock, log, file,
                                          [this] { relay.PostReload("LoadScheduler"); }});
        // Each dialog run adds one to dialogs. With no answer set, the test fails and the dialog
        // counts as cancelled.
        tab->SetRunTaskDialog([this](TaskDialog& dialog) {
            ++dialogs;
            if (!answer) {
                ADD_FAILURE() << "no dialog expected";
                return false;
            }
            return answer(dialog);
        });
        // Each delete question adds one to questions. With no confirm set, the test fails and the
        // answer counts as no.
        tab->SetConfirmDelete([this] {
            ++questions;
            if (!confirm) {
                ADD_FAILURE() << "no question expected";
                return false;
            }
            return confirm();
        });
    }

    YearPlanner& Calendar() { return *tab->Calendar; }

    std::pair<std::optional<int>, std::optional<int>> Selection() {
        return {Calendar().SelectionStart(), Calendar().SelectionEnd()};
    }
    static std::pair<std::optional<int>, std::optional<int>> Only(int day) { return {day, day}; }

    // Places tasks as the file would hold them and shows them.
    void Have(const std::vector<TaskValues>& tasks) {
        // Places the tasks in memory only; Schedule.xml stays unwritten, which is why FileWritten
        // stays false after Have alone.
        for (const TaskValues& task : tasks)
            PlaceTask(schedule, task);
        editor->ABuildCalendar();
    }

    // "dd.mm.yyyy hh:mm:ss Kind" for every task of the file, in its order.
    std::vector<std::string> FileTasks() {
        // Reads a fresh collection from the file, so the result shows what was saved rather than
        // what the schedule holds. A PowerOff value with no known kind appears as "?".
        TSchedulerCollection written;
        written.LoadFromFile(home.File("Schedule.xml"));
        std::vector<std::string> tasks;
        for (const TSchedulerCollectionItem& item : written.Items()) {
            auto kind = PowerOffKindOf(item.PowerOff);
            tasks.push_back(item.OffDateTime + " " +
                            (kind ? std::string(PowerOffKindText(*kind)) : "?"));
        }
        return tasks;
    }
    bool FileWritten() { return !test::ReadFile(home.File("Schedule.xml")).empty(); }

    // The command the manager posted for the service, taken off the board.
    std::optional<std::pair<std::string, std::string>> Posted() {
        // TakePost removes the post it returns, so a second call gives nullopt unless something
        // else was posted.
        return TakePost(board, kCommandPointer);
    }
    static std::pair<std::string, std::string> LoadScheduler() { return {"LoadScheduler", "True"}; }

    std::vector<Coloured> ColouredCells() {
        std::vector<Coloured> cells;
        // Scans all 12 × 31 cells, including days that do not exist such as 2-30. Only cells that
        // have a colour are kept, in month-then-day order, which is the order the expected vectors
        // use.
        for (int month = 1; month <= 12; ++month) {
            for (int day = 1; day <= 31; ++day) {
                if (auto colour = Calendar().CellColour({month, day}))
                    cells.emplace_back(month, day, ColourName(*colour));
            }
        }
        return cells;
    }

    TMapMemory managerView{clock};
    BoardRelay relay{managerView, name, {{}, {}, {}, {}, {}}};
    LanguageTexts texts;
    TSchedulerCollection schedule;
    test::RecordingEvents events;
    test::RecordingLog log;
    ScheduleRunner runner{
        schedule, clock, {events, [](int, int) {}, log}, ScheduleRunnerOptions::Manager()};
    std::unique_ptr<SchedulerTab> tab;
    std::unique_ptr<ScheduleEditor> editor;
    std::function<bool(TaskDialog&)> answer;
    std::function<bool()> confirm;
    int dialogs = 0;
    int questions = 0;
};

// The colour names mean: lime is a weekday to come, green a weekend day to come, money green a
// weekday that has passed, and teal a weekend day that has passed.
TEST_F(ScheduleEditorTest, TheCalendarColoursTaskDaysByWeekendAndWhetherTheTaskHasPassed) {
    struct Case {
        const char* name;
        LocalDateTime now;
        std::vector<TaskValues> tasks;
        int year;
        std::vector<Coloured> coloured;
    };
    const int may15 = Day(2024, 5, 15);
    const Case cases[] = {
        {"today, later",
         kNow,
         {Task(PowerOffKind::Once, may15, may15, 12, 1)},
         2024,
         {{5, 15, "lime"}}},
        {"today, at this minute",
         kNow,
         {Task(PowerOffKind::Once, may15, may15, 12, 0)},
         2024,
         {{5, 15, "money green"}}},
        {"yesterday late and tomorrow early",
         kNow,
         {Task(PowerOffKind::Once, may15 - 1, may15 - 1, 23, 59),
          Task(PowerOffKind::Once, may15 + 1, may15 + 1, 0, 0)},
         2024,
         {{5, 14, "money green"}, {5, 16, "lime"}}},
        {"Saturday, later",
         {2024, 5, 18, 8, 0, 0, 0},
         {Task(PowerOffKind::Once, Day(2024, 5, 18), Day(2024, 5, 18), 20)},
         2024,
         {{5, 18, "green"}}},
        {"Sunday, passed",
         {2024, 5, 19, 21, 0, 0, 0},
         {Task(PowerOffKind::Once, Day(2024, 5, 19), Day(2024, 5, 19), 20)},
         2024,
         {{5, 19, "teal"}}},
        {"monthly from the 31st",
         {2024, 1, 1, 0, 0, 0, 0},
         {Task(PowerOffKind::Monthly, Day(2024, 1, 31), Day(2024, 12, 31), 10)},
         2024,
         {{1, 31, "lime"},
          {3, 31, "green"},
          {5, 31, "lime"},
          {7, 31, "lime"},
          {8, 31, "green"},
          {10, 31, "lime"},
          {12, 31, "lime"}}},
        {"weekly across the year's end, the old year",
         {2024, 12, 1, 0, 0, 0, 0},
         {Task(PowerOffKind::Weekly, Day(2024, 12, 24), Day(2025, 1, 14), 10)},
         2024,
         {{12, 24, "lime"}, {12, 31, "lime"}}},
        {"weekly across the year's end, the new year",
         {2025, 1, 8, 9, 0, 0, 0},
         {Task(PowerOffKind::Weekly, Day(2024, 12, 24), Day(2025, 1, 14), 10)},
         2025,
         {{1, 7, "money green"}, {1, 14, "lime"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the schedule keeps one case's tasks from showing in the next.
        schedule.Clear();
        clock.now = c.now;
        // The year is set before Have so that ABuildCalendar paints the case's year.
        Calendar().SetYear(c.year);
        // In "monthly from the 31st", only the seven 31-day months get a cell. 2024-03-31 is a
        // Sunday and 2024-08-31 a Saturday, so both are green. In the weekly case, the 2024 page
        // shows only 24 and 31 December. The 2025 page, at 8 January 09:00, shows 7 January as
        // passed and 14 January as to come.
        Have(c.tasks);
        EXPECT_EQ(ColouredCells(), c.coloured);
    }
}

TEST_F(ScheduleEditorTest, ANewTaskIsPlacedSavedAndAnnouncedToTheService) {
    // The click selects June 3, which the new task takes as its first day.
    Click(Calendar(), {6, 3});
    answer = [this](TaskDialog& dialog) {
        // A new task starts on the selected day at the current time, for the server only.
        EXPECT_TRUE(dialog.chServerOnly->isChecked());
        EXPECT_EQ(dialog.cbTypeOff->currentIndex(), 0);
        EXPECT_EQ(dialog.cbTypeOn->currentIndex(), 0);
        EXPECT_EQ(dialog.dtDateOff->date(), QDate(2024, 6, 3));
        EXPECT_EQ(dialog.dtDateOffEnd->date(), QDate(2024, 6, 3));
        EXPECT_EQ(dialog.tmTimeOff->time(), QTime(12, 0));
        EXPECT_EQ(dialog.tmTimeOn->time(), QTime(12, 0));
        // Choosing server and clients is what leaves ServerOnly false in the saved task.
        dialog.chServerAndClients->setChecked(true);
        dialog.cbTypeOff->setCurrentIndex(static_cast<int>(PowerOffKind::Weekly));
        dialog.dtDateOffEnd->setDate(QDate(2024, 6, 24));
        dialog.tmTimeOff->setTime(QTime(22, 0));
        // The calendar shows the range while the dialog is open.
        EXPECT_EQ(Selection(),
                  std::make_pair(std::optional(Day(2024, 6, 3)), std::optional(Day(2024, 6, 24))));
        return true;
    };
    tab->ANewTask->trigger();
    EXPECT_EQ(dialogs, 1);
    // A weekly task from June 3 to June 24 expands into one file item per week: the 3rd, 10th,
    // 17th and 24th.
    EXPECT_EQ(FileTasks(), (std::vector<std::string>{
                               "03.06.2024 22:00:00 Weekly", "10.06.2024 22:00:00 Weekly",
                               "17.06.2024 22:00:00 Weekly", "24.06.2024 22:00:00 Weekly"}));
    EXPECT_FALSE(FindTaskForDay(schedule, Day(2024, 6, 3))->ServerOnly);
    EXPECT_EQ(Posted(), LoadScheduler());
    EXPECT_EQ(Posted(), std::nullopt);  // one post per save
    // After the save, the selection shrinks to the task's first day.
    EXPECT_EQ(Selection(), Only(Day(2024, 6, 3)));
    // 17 June 2024 is a Monday after kNow, so it shows as a weekday task to come.
    EXPECT_EQ(Calendar().CellColour({6, 17}), kTaskToComeColour);
    EXPECT_TRUE(log.errors.empty());
}

TEST_F(ScheduleEditorTest, ACancelledDialogChangesNothingButSelectsItsFirstDate) {
    Click(Calendar(), {6, 5});
    answer = [](TaskDialog& dialog) {
        dialog.dtDateOff->setDate(QDate(2024, 7, 1));
        return false;
    };
    tab->ANewTask->trigger();
    EXPECT_EQ(schedule.Count(), 0u);
    EXPECT_FALSE(FileWritten());
    EXPECT_EQ(Posted(), std::nullopt);
    // Even on cancel, the calendar selects the dialog's first date, 1 July, though nothing was
    // saved.
    EXPECT_EQ(Selection(), Only(Day(2024, 7, 1)));
}

TEST_F(ScheduleEditorTest, AnEditedDayOfASeriesReplacesItAndTheRestOfTheSeries) {
    Have({Task(PowerOffKind::Daily, Day(2024, 6, 3), Day(2024, 6, 7), 22)});
    Click(Calendar(), {6, 5});
    answer = [](TaskDialog& dialog) {
        // The dialog holds the item's values: its day, the series' end, its times.
        EXPECT_EQ(dialog.cbTypeOff->currentIndex(), static_cast<int>(PowerOffKind::Daily));
        EXPECT_EQ(dialog.dtDateOff->date(), QDate(2024, 6, 5));
        EXPECT_EQ(dialog.dtDateOffEnd->date(), QDate(2024, 6, 7));
        EXPECT_EQ(dialog.tmTimeOff->time(), QTime(22, 0));
        EXPECT_TRUE(dialog.chServerOnly->isChecked());
        dialog.tmTimeOff->setTime(QTime(7, 15));
        return true;
    };
    tab->AEditTask->trigger();
    EXPECT_EQ(dialogs, 1);
    // Editing June 5 of a daily series from the 3rd to the 7th rewrites the 5th to the 7th at
    // 07:15. The 3rd and 4th keep 22:00.
    EXPECT_EQ(FileTasks(),
              (std::vector<std::string>{"03.06.2024 22:00:00 Daily", "04.06.2024 22:00:00 Daily",
                                        "05.06.2024 07:15:00 Daily", "06.06.2024 07:15:00 Daily",
                                        "07.06.2024 07:15:00 Daily"}));
    EXPECT_EQ(Posted(), LoadScheduler());
    EXPECT_EQ(Selection(), Only(Day(2024, 6, 5)));
}

TEST_F(ScheduleEditorTest, AOnceTaskMovedToAnotherYearShowsThatYear) {
    Have({Task(PowerOffKind::Once, Day(2024, 6, 3), Day(2024, 6, 3), 22)});
    Click(Calendar(), {6, 3});
    answer = [](TaskDialog& dialog) {
        dialog.dtDateOff->setDate(QDate(2025, 2, 1));
        return true;
    };
    tab->AEditTask->trigger();
    EXPECT_EQ(FileTasks(), (std::vector<std::string>{"01.02.2025 22:00:00 Once"}));
    EXPECT_EQ(Calendar().Year(), 2025);
    // 1 February 2025 is a Saturday, hence green.
    EXPECT_EQ(ColouredCells(), (std::vector<Coloured>{{2, 1, "green"}}));
    EXPECT_EQ(Selection(), Only(Day(2025, 2, 1)));
}

TEST_F(ScheduleEditorTest, DeletingADayOfASeriesShowsAndRemovesTheRestOfIt) {
    Have({Task(PowerOffKind::Daily, Day(2024, 6, 3), Day(2024, 6, 7), 22)});
    Click(Calendar(), {6, 5});
    // While the question is open, the selection spans the days that would go: the clicked day to
    // the series' end.
    confirm = [this] {
        EXPECT_EQ(Selection(),
                  std::make_pair(std::optional(Day(2024, 6, 5)), std::optional(Day(2024, 6, 7))));
        return true;
    };
    tab->ADelTask->trigger();
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(FileTasks(),
              (std::vector<std::string>{"03.06.2024 22:00:00 Daily", "04.06.2024 22:00:00 Daily"}));
    EXPECT_EQ(Posted(), LoadScheduler());
    EXPECT_EQ(Selection(), Only(Day(2024, 6, 5)));
    // Only June 3 and 4 remain, both weekdays after kNow, so both are lime.
    EXPECT_EQ(ColouredCells(), (std::vector<Coloured>{{6, 3, "lime"}, {6, 4, "lime"}}));
}

TEST_F(ScheduleEditorTest, DeletingAOnceTaskAsksForItsDayAlone) {
    Have({Task(PowerOffKind::Once, Day(2024, 6, 4), Day(2024, 6, 4), 22),
          Task(PowerOffKind::Once, Day(2024, 6, 5), Day(2024, 6, 5), 22)});
    Click(Calendar(), {6, 4});
    confirm = [this] {
        // A Once task selects only its own day. The Once task on the 5th is untouched.
        EXPECT_EQ(Selection(), Only(Day(2024, 6, 4)));
        return true;
    };
    tab->ADelTask->trigger();
    EXPECT_EQ(FileTasks(), (std::vector<std::string>{"05.06.2024 22:00:00 Once"}));
    EXPECT_EQ(Posted(), LoadScheduler());
}

TEST_F(ScheduleEditorTest, AnsweringNoDeletesNothing) {
    Have({Task(PowerOffKind::Weekly, Day(2024, 6, 3), Day(2024, 7, 1), 22)});
    Click(Calendar(), {6, 17});
    confirm = [] { return false; };
    tab->ADelTask->trigger();
    EXPECT_EQ(questions, 1);
    // A weekly task from June 3 to July 1 holds 5 items (3, 10, 17, 24 June and 1 July). Answering
    // no keeps them all and leaves the file unwritten.
    EXPECT_EQ(schedule.Count(), 5u);
    EXPECT_FALSE(FileWritten());
    EXPECT_EQ(Posted(), std::nullopt);
    EXPECT_EQ(Selection(), Only(Day(2024, 6, 17)));
}

TEST_F(ScheduleEditorTest, EditAndDeleteOfADayWithoutATaskDoNothing) {
    Have({Task(PowerOffKind::Once, Day(2024, 6, 4), Day(2024, 6, 4), 22)});
    // June 5 holds no task. The second pair of calls runs with no selection at all, and neither
    // case opens a dialog or asks a question.
    Click(Calendar(), {6, 5});
    editor->AEditTask();
    editor->ADelTask();
    Calendar().ClearSelection();
    editor->AEditTask();
    editor->ADelTask();
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(questions, 0);
    EXPECT_FALSE(FileWritten());
}

TEST_F(ScheduleEditorTest, ATaskForTodayTakesEffectAtOnce) {
    // The runner has no moment at first. Saving a task for today at 18:30, after kNow's 12:00,
    // makes that the runner's next moment with no further call, and the edit moves it to 19:00.
    EXPECT_EQ(runner.ScheduleMoment(), std::nullopt);
    Click(Calendar(), {5, 15});
    answer = [](TaskDialog& dialog) {
        dialog.tmTimeOff->setTime(QTime(18, 30));
        return true;
    };
    tab->ANewTask->trigger();
    EXPECT_EQ(runner.ScheduleMoment(), (LocalDateTime{2024, 5, 15, 18, 30, 0, 0}));
    answer = [](TaskDialog& dialog) {
        dialog.tmTimeOff->setTime(QTime(19, 0));
        return true;
    };
    Click(Calendar(), {5, 15});
    tab->AEditTask->trigger();
    EXPECT_EQ(runner.ScheduleMoment(), (LocalDateTime{2024, 5, 15, 19, 0, 0, 0}));
}

TEST_F(ScheduleEditorTest, EditAndDeleteAreOfferedOverADayHoldingATask) {
    Have({Task(PowerOffKind::Once, Day(2024, 6, 5), Day(2024, 6, 5), 22)});
    struct Case {
        Cell cell;
        bool holdsTask;
    };
    // 2-30 is a day that does not exist. Repeating 6-5 after the non-task cases checks that the
    // actions are enabled again.
    const Case cases[] = {{{6, 5}, true}, {{6, 4}, false}, {{2, 30}, false}, {{6, 5}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cell.month) + "-" + std::to_string(c.cell.day));
        // The right-click menu.
        test::Hover(Calendar(), c.cell);
        emit tab->MenuCalendar->aboutToShow();
        EXPECT_TRUE(tab->ANewTask->isEnabled());
        EXPECT_TRUE(tab->AToday->isEnabled());
        EXPECT_EQ(tab->AEditTask->isEnabled(), c.holdsTask);
        EXPECT_EQ(tab->ADelTask->isEnabled(), c.holdsTask);
        // A click.
        tab->AEditTask->setEnabled(!c.holdsTask);
        Click(Calendar(), c.cell);
        EXPECT_EQ(tab->AEditTask->isEnabled(), c.holdsTask);
        EXPECT_EQ(tab->ADelTask->isEnabled(), c.holdsTask);
    }
}

TEST_F(ScheduleEditorTest, ADoubleClickEditsATaskDayAndCreatesOnAnEmptyDay) {
    Have({Task(PowerOffKind::Once, Day(2024, 6, 5), Day(2024, 6, 5), 22)});
    std::vector<std::pair<QDate, QTime>> opened;
    answer = [&](TaskDialog& dialog) {
        opened.emplace_back(dialog.dtDateOff->date(), dialog.tmTimeOff->time());
        return false;
    };
    test::DoubleClick(Calendar(), {6, 4});
    test::DoubleClick(Calendar(), {6, 5});
    // An empty day opens a new task on that day at kNow's 12:00. A task day opens the task's own
    // values, 22:00.
    EXPECT_EQ(opened, (std::vector<std::pair<QDate, QTime>>{{QDate(2024, 6, 4), QTime(12, 0)},
                                                            {QDate(2024, 6, 5), QTime(22, 0)}}));
}

TEST_F(ScheduleEditorTest, TheMenuHoldsTheTaskActionsWithTheirShortcuts) {
    QStringList items;
    for (QAction* action : tab->MenuCalendar->actions())
        items << (action->isSeparator() ? "-"
                                        : action->text() + " " + action->shortcut().toString());
    EXPECT_EQ(items,
              QStringList({"New Task Ins", "Edit Task F2", "Delete Task Del", "-", "Today Home"}));
}

TEST_F(ScheduleEditorTest, TodayShowsTheCurrentYearWithTodaySelected) {
    Calendar().SetYear(2020);
    Click(Calendar(), {3, 3});
    tab->AToday->trigger();
    EXPECT_EQ(Calendar().Year(), 2024);
    EXPECT_EQ(Selection(), Only(Day(2024, 5, 15)));
    Calendar().SetYear(2030);
    // ShowCurrentYear only moves the page back to the clock's year.
    editor->ShowCurrentYear();
    EXPECT_EQ(Calendar().Year(), 2024);
}

TEST_F(ScheduleEditorTest, TheFileIsLoadedSortedAndShown) {
    TSchedulerCollection file;  // out of day order
    FillItem(file.Add(), Day(2024, 8, 31), Task(PowerOffKind::Once, 0, 0, 9));
    FillItem(file.Add(), Day(2024, 1, 2), Task(PowerOffKind::Once, 0, 0, 9));
    ASSERT_EQ(file.SaveToFile(home.File("Schedule.xml")), "");
    // Loading sorts the items by day: January 2 comes first although the file lists it second. 2
    // January 2024 is a past Tuesday (money green), and 31 August 2024 a Saturday to come (green).
    editor->ALoadScheduler();
    ASSERT_EQ(schedule.Count(), 2u);
    EXPECT_EQ(schedule.Items().begin()->DateSchedule, Day(2024, 1, 2));
    EXPECT_EQ(ColouredCells(), (std::vector<Coloured>{{1, 2, "money green"}, {8, 31, "green"}}));
    // Without the file the schedule keeps its tasks.
    std::remove(home.File("Schedule.xml").c_str());
    editor->ALoadScheduler();
    EXPECT_EQ(schedule.Count(), 2u);
    EXPECT_TRUE(log.errors.empty());
}

// "soon" is not a date, so the load logs one error starting with "(2392): ".
TEST_F(ScheduleEditorTest, LoadAndSaveErrorsAreLogged) {
    test::WriteFile(home.File("Schedule.xml"),
                    "<Scheduler-list><Scheduler><DateSchedule>soon</DateSchedule></Scheduler>"
                    "</Scheduler-list>");
    editor->ALoadScheduler();
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_EQ(log.errors[0].rfind("(2392): ", 0), 0u) << log.errors[0];

    schedule.Clear();
    // The page's file now lies in a directory that does not exist, so the save fails with "(2407):
    // Cannot create file".
    MakePage(home.Path() + "/missing/Schedule.xml");
    Click(Calendar(), {6, 3});
    answer = [](TaskDialog&) { return true; };
    tab->ANewTask->trigger();
    ASSERT_EQ(log.errors.size(), 2u);
    EXPECT_EQ(log.errors[1].rfind("(2407): Cannot create file", 0), 0u) << log.errors[1];
    // The failed save posts nothing, yet the calendar still shows the new task: the in-memory
    // schedule kept it, and 3 June 2024 is a Monday, so it is lime.
    EXPECT_EQ(Posted(), std::nullopt);  // nothing to load
    EXPECT_EQ(ColouredCells(), (std::vector<Coloured>{{6, 3, "lime"}}));
}

}  // namespace
}  // namespace qv
