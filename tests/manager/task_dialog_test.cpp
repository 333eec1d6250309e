/*
 * Tests TaskDialog, the form for a scheduled power-off task, by driving its public widgets
 * directly. The checks cover each control's first state, the round trip of TaskValues through
 * SetValues and Values, the rules tying the end date to the first date, and which controls each
 * power-off and power-on kind shows. They also cover when OK becomes enabled and, through
 * SchedulerTab, whether the power-on group appears for the announced USB device. The fixture
 * records every (first, end) day pair the dialog reports through SetRangeChosen, so tests can
 * check the last one. setCurrentIndex, setDate and setTime emit the change signals the dialog
 * reacts to.
 */
#include "manager/task_dialog.h"

#include "manager/scheduler_tab.h"
#include "shared/date_time.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <functional>
#include <utility>
#include <vector>
#include "manager/qstring_printer.h"

namespace qv {
namespace {

QDate DateOf(int year, int month, int day) {
    return QDate(year, month, day);
}

// Collects the texts in list order, so comparisons check both the entries and their order.
QStringList Items(const QComboBox* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->itemText(i);
    return items;
}

// Every field differs from a new dialog's defaults, so a round trip exercises each one. The dates
// also cross a year end.
TaskValues Weekly() {
    TaskValues values;
    values.serverOnly = false;
    values.powerOff = PowerOffKind::Weekly;
    values.firstDay = DayNumber(2024, 12, 24);
    values.endDay = DayNumber(2025, 1, 14);
    values.offHour = 22;
    values.offMinute = 5;
    values.powerOn = PowerOnKind::NextDay;
    values.onHour = 7;
    values.onMinute = 30;
    return values;
}

// Compares all nine fields one by one.
bool SameValues(const TaskValues& a, const TaskValues& b) {
    return a.serverOnly == b.serverOnly && a.powerOff == b.powerOff && a.firstDay == b.firstDay &&
           a.endDay == b.endDay && a.offHour == b.offHour && a.offMinute == b.offMinute &&
           a.powerOn == b.powerOn && a.onHour == b.onHour && a.onMinute == b.onMinute;
}

class TaskDialogTest : public ::testing::Test {
  protected:
    TaskDialogTest() {
        dialog.SetRangeChosen([this](int first, int end) { ranges.emplace_back(first, end); });
    }
    // Built with false. In the first-state test, its Group2 starts hidden.
    TaskDialog dialog{false};
    std::vector<std::pair<int, int>> ranges;
};

TEST_F(TaskDialogTest, ANewDialogHasEveryControlInItsFirstState) {
    EXPECT_EQ(dialog.objectName(), "TfmCrdSched");
    EXPECT_EQ(dialog.windowTitle(), "Power-Off Task");
    EXPECT_TRUE(dialog.chServerOnly->isChecked());
    EXPECT_FALSE(dialog.chServerAndClients->isChecked());
    EXPECT_EQ(Items(dialog.cbTypeOff), QStringList({"Once", "Daily", "Weekly", "Monthly"}));
    EXPECT_EQ(Items(dialog.cbTypeOn),
              QStringList({"Never", "On", "Same Day", "Next Day", "After"}));
    EXPECT_EQ(dialog.cbTypeOff->currentIndex(), 0);
    EXPECT_EQ(dialog.cbTypeOn->currentIndex(), 0);
    for (QComboBox* list : {dialog.cbTypeOff, dialog.cbTypeOn})
        EXPECT_FALSE(list->isEditable()) << list->objectName().toStdString();
    // A new dialog is for a one-time task with no power-on time, so the end date, its label, the
    // power-on group, Lat and the power-on time all start hidden.
    for (QWidget* hidden : std::initializer_list<QWidget*>{
             dialog.dtDateOffEnd, dialog.Lend, dialog.Group2, dialog.Lat, dialog.tmTimeOn})
        EXPECT_TRUE(hidden->isHidden()) << hidden->objectName().toStdString();
    EXPECT_FALSE(dialog.btOK->isEnabled());
    EXPECT_TRUE(dialog.btCancel->isEnabled());
}

TEST_F(TaskDialogTest, EditorsTakeDatesFrom1900AndTimesInHoursAndMinutes) {
    for (QDateEdit* editor : {dialog.dtDateOff, dialog.dtDateOffEnd}) {
        EXPECT_EQ(editor->minimumDate(), DateOf(1900, 1, 1));
        EXPECT_EQ(editor->maximumDate(), DateOf(9999, 12, 31));
    }
    for (QTimeEdit* editor : {dialog.tmTimeOff, dialog.tmTimeOn}) {
        EXPECT_EQ(editor->displayFormat(), "HH:mm");
        EXPECT_EQ(editor->sectionCount(), 2);
    }
}

TEST_F(TaskDialogTest, TheValuesComeBackAsTheyWereGiven) {
    TaskValues once;
    // A one-time task on a leap day. The times sit at the edges, 00:00 off and 23:59 on.
    once.firstDay = once.endDay = DayNumber(2024, 2, 29);
    once.offHour = 0;
    once.offMinute = 0;
    once.onHour = 23;
    once.onMinute = 59;
    // With the power-on group hidden the power-on kind keeps the value it was given.
    for (const TaskValues& values : {once, Weekly()}) {
        dialog.SetValues(values);
        EXPECT_TRUE(SameValues(dialog.Values(), values));
        ASSERT_FALSE(ranges.empty());
        EXPECT_EQ(ranges.back(), std::make_pair(values.firstDay, values.endDay));
    }
    // These checks see the last values set, Weekly's. Its serverOnly of false checks the
    // server-and-clients button.
    EXPECT_FALSE(dialog.dtDateOffEnd->isHidden());  // a weekly task ends
    EXPECT_FALSE(dialog.tmTimeOn->isHidden());
    EXPECT_TRUE(dialog.chServerAndClients->isChecked());
}

TEST_F(TaskDialogTest, TheEndDateIsShownForRecurringTasksOnly) {
    const char* const kinds[] = {"Once", "Daily", "Weekly", "Monthly"};
    // Counting down ends on Once after the recurring kinds, so the end date must hide again, not
    // merely start hidden.
    for (int kind = 3; kind >= 0; --kind) {
        SCOPED_TRACE(kinds[kind]);
        dialog.cbTypeOff->setCurrentIndex(kind);
        EXPECT_EQ(dialog.dtDateOffEnd->isHidden(), kind == 0);
        EXPECT_EQ(dialog.Lend->isHidden(), kind == 0);
    }
}

TEST_F(TaskDialogTest, TheEndDateIsNeverBeforeTheFirstDate) {
    dialog.cbTypeOff->setCurrentIndex(static_cast<int>(PowerOffKind::Daily));
    dialog.dtDateOffEnd->setDate(DateOf(2024, 6, 20));
    dialog.dtDateOff->setDate(DateOf(2024, 6, 10));
    EXPECT_EQ(dialog.dtDateOffEnd->date(), DateOf(2024, 6, 20));
    EXPECT_EQ(ranges.back(), std::make_pair(DayNumber(2024, 6, 10), DayNumber(2024, 6, 20)));

    // A moved-back end date gives the range (10, 10): a one-day range.
    dialog.dtDateOffEnd->setDate(DateOf(2024, 6, 5));  // before the first date: moved back
    EXPECT_EQ(dialog.dtDateOffEnd->date(), DateOf(2024, 6, 10));
    EXPECT_EQ(ranges.back(), std::make_pair(DayNumber(2024, 6, 10), DayNumber(2024, 6, 10)));

    dialog.dtDateOffEnd->setDate(DateOf(2024, 6, 12));
    dialog.dtDateOff->setDate(DateOf(2024, 6, 15));  // after the end date: it moves along
    EXPECT_EQ(dialog.dtDateOffEnd->date(), DateOf(2024, 6, 15));
    EXPECT_EQ(ranges.back(), std::make_pair(DayNumber(2024, 6, 15), DayNumber(2024, 6, 15)));
}

TEST_F(TaskDialogTest, BackToOnceTheNextFirstDateResetsTheEndDate) {
    dialog.cbTypeOff->setCurrentIndex(static_cast<int>(PowerOffKind::Weekly));
    dialog.dtDateOff->setDate(DateOf(2024, 6, 10));
    dialog.dtDateOffEnd->setDate(DateOf(2024, 8, 31));
    // Switching to Once leaves the end date at 31 August. Only the next change of the first date
    // pulls the end date to it.
    dialog.cbTypeOff->setCurrentIndex(static_cast<int>(PowerOffKind::Once));
    EXPECT_EQ(dialog.dtDateOffEnd->date(), DateOf(2024, 8, 31));
    dialog.dtDateOff->setDate(DateOf(2024, 6, 11));
    EXPECT_EQ(dialog.dtDateOffEnd->date(), DateOf(2024, 6, 11));
    EXPECT_EQ(ranges.back(), std::make_pair(DayNumber(2024, 6, 11), DayNumber(2024, 6, 11)));
}

TEST_F(TaskDialogTest, ThePowerOnKindShowsItsTimeAndForTwoKindsTheLabel) {
    struct Case {
        PowerOnKind kind;
        bool timeShown;
        bool labelShown;
    };
    // The time shows for every kind except Never. The Lat label shows only for SameDay and
    // NextDay.
    const Case cases[] = {
        {PowerOnKind::On, true, false},     {PowerOnKind::SameDay, true, true},
        {PowerOnKind::NextDay, true, true}, {PowerOnKind::After, true, false},
        {PowerOnKind::Never, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(PowerOnKindText(c.kind)));
        dialog.cbTypeOn->setCurrentIndex(static_cast<int>(c.kind));
        EXPECT_EQ(!dialog.tmTimeOn->isHidden(), c.timeShown);
        EXPECT_EQ(!dialog.Lat->isHidden(), c.labelShown);
    }
}

TEST_F(TaskDialogTest, OkIsEnabledByAChangeOfAnyFieldAfterTheDialogShows) {
    // Each change really differs from the state before it. Index 3 differs from Weekly's 2, and
    // index 4 differs from NextDay's 3. The dates move by days, and the two server buttons
    // alternate.
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"chServerOnly", [this] { dialog.chServerOnly->setChecked(true); }},
        {"chServerAndClients", [this] { dialog.chServerAndClients->setChecked(true); }},
        {"cbTypeOff", [this] { dialog.cbTypeOff->setCurrentIndex(3); }},
        {"dtDateOff", [this] { dialog.dtDateOff->setDate(dialog.dtDateOff->date().addDays(1)); }},
        {"dtDateOffEnd",
         [this] { dialog.dtDateOffEnd->setDate(dialog.dtDateOffEnd->date().addDays(9)); }},
        {"tmTimeOff", [this] { dialog.tmTimeOff->setTime(QTime(4, 15)); }},
        {"cbTypeOn", [this] { dialog.cbTypeOn->setCurrentIndex(4); }},
        {"tmTimeOn", [this] { dialog.tmTimeOn->setTime(QTime(1, 30)); }},
    };
    dialog.SetValues(Weekly());
    for (const auto& [field, change] : changes) {
        SCOPED_TRACE(field);
        // Showing again must disable OK even after SetValues or an earlier change, so each field
        // is tested from a disabled button.
        dialog.show();
        EXPECT_FALSE(dialog.btOK->isEnabled());  // also for values filled in before
        change();
        EXPECT_TRUE(dialog.btOK->isEnabled());
        dialog.hide();
    }
}

TEST(TaskDialogPowerOn, TheGroupIsShownForTheAnnouncedUsbModelOnly) {
    struct Case {
        uint16_t vendorId;
        uint16_t productId;
        bool offered;
    };
    // Only 05B8:0000 gets the group. Announcing another device withdraws it, and announcing the
    // pair again brings it back.
    const Case cases[] = {
        {0x05B8, 0x0000, true},  {0x05B8, 0x0001, false}, {0x0665, 0x0000, false},
        {0x0000, 0x0000, false}, {0x05B8, 0x0000, true},  // announced again after another device
    };
    LanguageTexts texts;
    SchedulerTab tab(texts);
    EXPECT_FALSE(tab.PowerOnOffered());  // no device announced yet
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::number(c.vendorId, 16).toStdString() + ":" +
                     QString::number(c.productId, 16).toStdString());
        tab.SetAnnouncedHidDevice(c.vendorId, c.productId);
        EXPECT_EQ(tab.PowerOnOffered(), c.offered);
        // A fresh dialog for each case, so its layout reflects the offer in force when it is made.
        auto dialog = tab.NewTaskDialog();
        dialog->show();
        EXPECT_EQ(dialog->Group2->isVisible(), c.offered);
        EXPECT_EQ(dialog->height(),
                  c.offered ? TaskDialog::kHeightWithPowerOn : TaskDialog::kHeightWithoutPowerOn);
        // The OK button must fit inside the chosen height and, when the group shows, sit below it.
        EXPECT_LE(dialog->btOK->geometry().bottom(), dialog->height());
        if (c.offered) {
            EXPECT_GT(dialog->btOK->y(), dialog->Group2->geometry().bottom());
        }
        EXPECT_EQ(dialog->parentWidget(), tab.window());
    }
}

}  // namespace
}  // namespace qv
