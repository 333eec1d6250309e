#pragma once

#include "shared/event_texts.h"

#include <QKeySequence>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

class QAction;
class QMenu;

namespace qv {

class TaskDialog;
class YearPlanner;

// The advanced face's "Scheduler" tab (tb3): the year calendar of power-off tasks, its context
// menu with the task actions, and a legend of the task colours. What the actions do is the
// schedule editor's; the tab enables them by the day under the pointer, runs one on a double
// click, and asks the user the questions (which tests answer instead).
class SchedulerTab final : public QWidget {
  public:
    explicit SchedulerTab(const LanguageTexts& texts, QWidget* parent = nullptr);

    // The USB HID device the HID link announced last (its arrival); until then none.
    void SetAnnouncedHidDevice(uint16_t vendorId, uint16_t productId);
    // Whether the task dialog offers the power-on time: only for that device's model.
    bool PowerOnOffered() const { return m_powerOnOffered; }

    // A task dialog, centred over the window.
    std::unique_ptr<TaskDialog> NewTaskDialog();
    // Shows the dialog modally; true when it closed with OK.
    bool RunTaskDialog(TaskDialog& dialog) { return m_runDialog(dialog); }
    void SetRunTaskDialog(std::function<bool(TaskDialog&)> run) { m_runDialog = std::move(run); }
    // Asks C_Confirm_Delete_SCH with Yes and No; true for Yes.
    bool ConfirmDelete() { return m_confirmDelete(); }
    void SetConfirmDelete(std::function<bool()> ask) { m_confirmDelete = std::move(ask); }

    // CalendarClick and MenuCalendarPopup: "Edit Task" and "Delete Task" are enabled exactly
    // when the day cell last under the pointer holds a task; "New Task" always is.
    void EnableTaskActions();
    // CalendarDblClick: "Edit Task" when it is enabled, else "New Task".
    void DoubleClicked();

    YearPlanner* Calendar;
    QMenu* MenuCalendar;
    QAction* ANewTask;
    QAction* AEditTask;
    QAction* ADelTask;
    QAction* AToday;

  private:
    QAction* NewAction(const char* name, const char* caption, QKeySequence shortcut);
    void AddLegend();

    const LanguageTexts& m_texts;
    bool m_powerOnOffered = false;
    std::function<bool(TaskDialog&)> m_runDialog;
    std::function<bool()> m_confirmDelete;
};

}  // namespace qv
