/*
 * Builds the Scheduler tab: the year calendar, four task actions with shortcuts and a popup menu,
 * and a colour legend below. Edit and Delete are enabled from the colour of the hovered cell each
 * time the menu opens or a day is clicked. A double click picks Edit or New from that same test.
 * Running the task dialog and confirming a delete go through stored functions. Dialogs made by
 * NewTaskDialog get translated texts and the power-on choice from the last announced HID device.
 */
#include "manager/scheduler_tab.h"

#include "manager/control_texts.h"
#include "manager/face_controls.h"
#include "manager/plain_text.h"
#include "manager/task_colours.h"
#include "manager/task_dialog.h"
#include "manager/year_planner.h"
#include "shared/language_constants.h"

#include <QAction>
#include <QLabel>
#include <QMenu>

namespace qv {

namespace {

QRect CalendarPlace() {
    // Everything else on the tab is placed from this rectangle, so moving or resizing the calendar
    // moves the legend with it.
    return {QPoint(9, 10), YearPlanner::SizeForCells({20, 28})};
}

int LegendTop() {
    // The legend row sits 14 pixels below the calendar's bottom edge.
    return CalendarPlace().bottom() + 14;
}

// A small square of a task colour, its meaning in the hint.
void AddSwatch(QWidget* parent, const QColor& colour, const char* hint, int x) {
    auto* swatch = new QLabel(parent);
    swatch->setGeometry(x, LegendTop(), 18, 18);
    swatch->setFrameShape(QFrame::Box);
    // The colour's name is its #rrggbb form, used as the label's background in a style sheet.
    swatch->setStyleSheet(QString("background-color: %1").arg(colour.name()));
    swatch->setToolTip(hint);
}

}  // namespace

SchedulerTab::SchedulerTab(const LanguageTexts& texts, QWidget* parent)
    : QWidget(parent), m_texts(texts) {
    Calendar = new YearPlanner(this);
    Calendar->setObjectName("Calendar");
    Calendar->setGeometry(CalendarPlace());

    // The shortcuts are Insert, F2, Delete and Home.
    ANewTask = NewAction("ANewTask", "New Task", Qt::Key_Insert);
    AEditTask = NewAction("AEditTask", "Edit Task", Qt::Key_F2);
    ADelTask = NewAction("ADelTask", "Delete Task", Qt::Key_Delete);
    AToday = NewAction("AToday", "Today", Qt::Key_Home);
    // Until a day holding a task is clicked there is nothing to edit or delete.
    AEditTask->setEnabled(false);
    ADelTask->setEnabled(false);
    MenuCalendar = new QMenu(this);
    MenuCalendar->setObjectName("MenuCalendar");
    MenuCalendar->addActions({ANewTask, AEditTask, ADelTask});
    MenuCalendar->addSeparator();
    MenuCalendar->addAction(AToday);
    Calendar->SetPopupMenu(MenuCalendar);
    // The actions are re-evaluated for the cell under the mouse each time the menu opens. A
    // right-click on a day without a task therefore offers only New and Today.
    connect(MenuCalendar, &QMenu::aboutToShow, this, [this] { EnableTaskActions(); });
    Calendar->SetClicked([this] { EnableTaskActions(); });
    Calendar->SetDoubleClicked([this] { DoubleClicked(); });
    AddLegend();

    // By default the dialog runs modally, and only Accepted counts as ok.
    m_runDialog = [](TaskDialog& dialog) { return dialog.exec() == QDialog::Accepted; };
    m_confirmDelete = [this] {
        std::string question = m_texts.Constant(constant::kConfirmDeleteTask);
        // The question carries the window's title and is shown as plain text.
        return AskPlain(window(), window()->windowTitle(), QString::fromStdString(question));
    };
}

// The shortcuts work while the tab has the focus, so that "Delete" in another page's editor
// deletes no task.
QAction* SchedulerTab::NewAction(const char* name, const char* caption, QKeySequence shortcut) {
    auto* action = new QAction(caption, this);
    action->setObjectName(name);
    action->setShortcut(shortcut);
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // The action is added to the tab itself, so with the shortcut context it fires only while
    // focus is in the tab or its children.
    addAction(action);
    return action;
}

// The captions are as wide as their place, so that longer translations fit.
void SchedulerTab::AddLegend() {
    // Each group takes 200 pixels: two 18-pixel swatches 22 apart, then a 150-wide caption from
    // x+46, ending at x+196.
    int x = CalendarPlace().left();
    AddSwatch(this, kTaskToComeColour, "Weekday", x);
    AddSwatch(this, kWeekendTaskToComeColour, "Weekend", x + 22);
    AddCaption(this, "LTasksToCome", "Tasks to come", x + 46, LegendTop() + 1)->resize(150, 18);
    x += 200;
    AddSwatch(this, kTaskPassedColour, "Weekday", x);
    AddSwatch(this, kWeekendTaskPassedColour, "Weekend", x + 22);
    AddCaption(this, "LTasksPassed", "Tasks passed", x + 46, LegendTop() + 1)->resize(150, 18);
    // The hint spans the calendar's width, 30 pixels below the swatches.
    AddCaption(this, "LCalendarHint",
               "Right-click a day to create, edit or delete its power-off task.",
               CalendarPlace().left(), LegendTop() + 30)
        ->resize(CalendarPlace().width(), 18);
}

void SchedulerTab::SetAnnouncedHidDevice(uint16_t vendorId, uint16_t productId) {
    // The result goes to every task dialog made afterwards.
    m_powerOnOffered = OffersPowerOnTime(vendorId, productId);
}

std::unique_ptr<TaskDialog> SchedulerTab::NewTaskDialog() {
    auto dialog = std::make_unique<TaskDialog>(m_powerOnOffered, window());
    TranslateControls(*dialog, m_texts);
    return dialog;
}

void SchedulerTab::EnableTaskActions() {
    auto hovered = Calendar->HoveredCell();
    // No hovered cell, or a cell without a colour, counts as holding no task.
    auto colour = hovered ? Calendar->CellColour(*hovered) : std::nullopt;
    bool holdsTask = colour && IsTaskColour(*colour);
    // New Task stays available on every day.
    ANewTask->setEnabled(true);
    AEditTask->setEnabled(holdsTask);
    ADelTask->setEnabled(holdsTask);
}

void SchedulerTab::DoubleClicked() {
    // A day holding a task is edited and any other day gets a new task, decided by the same hover
    // test.
    EnableTaskActions();
    (AEditTask->isEnabled() ? AEditTask : ANewTask)->trigger();
}

}  // namespace qv
