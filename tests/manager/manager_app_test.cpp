#include "manager/manager_app.h"

#include "manager/level_bar.h"
#include "manager/main_tab.h"
#include "manager/qt_loop.h"
#include "manager/scheduler_tab.h"
#include "manager/simple_face.h"
#include "manager/status_lamp.h"
#include "manager/task_colours.h"
#include "manager/task_dialog.h"
#include "manager/year_planner.h"
#include "shared/board_fixture.h"
#include "shared/board_posts.h"
#include "shared/date_time.h"
#include "shared/schedule_model.h"
#include "shared/setting_names.h"
#include "shared/settings_store.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QImage>
#include <QRegularExpression>
#include <QTabWidget>
#include <fstream>

namespace qv {
namespace {

// The manager beside a "service" whose board is the fixture's, in the fixture's home.
class ManagerAppTest : public test::BoardTest {
  protected:
    void SetUp() override {
        BoardTest::SetUp();
        ASSERT_EQ(SettingsStore(PathsForHome(home.Path())).Update([](SettingsDocument& settings) {
            settings.SetDword(setting::kAsService, 1);
        }),
                  "");
    }
    ManagerArguments Arguments() {
        ManagerArguments arguments;
        arguments.home = home.Path();
        return arguments;
    }
    std::string shot = home.Path() + "/shot.png";
};

TEST_F(ManagerAppTest, AScreenshotShowsTheFirstReplyOfTheService) {
    ASSERT_TRUE(PublishData(board, "DataUPS", "231.0 190.0 228.0 037 50.0 13.0 25.0 00000001"));
    ManagerApp manager(Arguments());
    manager.StartScreenshot(shot, "main", 60);
    EXPECT_EQ(QApplication::exec(), 0);
    const MainWindow& window = manager.Window();
    EXPECT_EQ(window.pgAdv->currentIndex(), 0);
    EXPECT_EQ(window.tb1->pbLoad->Position(), 37.0);
    EXPECT_FALSE(window.tb1->pbLoad->isHidden());
    EXPECT_TRUE(window.tb1->Lamp(4)->Lit());  // a line-interactive UPS
    QImage image(QString::fromStdString(shot));
    EXPECT_EQ(image.size(), window.size());
}

TEST_F(ManagerAppTest, WithoutAReplyTheScreenshotIsTakenAfterTheWait) {
    ManagerApp manager(Arguments());
    manager.StartScreenshot(shot, "events", 0);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_EQ(manager.Window().pgAdv->currentIndex(), 3);
    EXPECT_TRUE(manager.Window().tb1->pbLoad->isHidden());
    EXPECT_FALSE(QImage(QString::fromStdString(shot)).isNull());
}

TEST_F(ManagerAppTest, AScreenshotThatCannotBeWrittenEndsWithOne) {
    ManagerApp manager(Arguments());
    manager.StartScreenshot(home.Path() + "/missing/shot.png", "simple", 0);
    EXPECT_EQ(QApplication::exec(), 1);
}

TEST_F(ManagerAppTest, LogLinesAlsoGoToBothLastErrorLists) {
    ASSERT_EQ(SettingsStore(PathsForHome(home.Path())).Update([](SettingsDocument& settings) {
        settings.SetDword(setting::kDebug, 1);
    }),
              "");
    ManagerApp manager(Arguments());
    manager.ShowRequested();
    const QRegularExpression line(
        "^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d Recieve WM_MSG_QVM message$");
    for (QComboBox* list :
         {manager.Window().tabSimple->cbLastError, manager.Window().tb1->cbLastError1}) {
        ASSERT_EQ(list->count(), 1);
        EXPECT_TRUE(line.match(list->currentText()).hasMatch())
            << list->currentText().toStdString();
    }
    EXPECT_TRUE(manager.Window().isVisible());
    std::ifstream log(home.Path() + "/QVM.log");
    std::string written((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(written.find("\tRecieve WM_MSG_QVM message"), std::string::npos) << written;
}

TEST_F(ManagerAppTest, TheChosenLanguageIsSavedForTheNextStart) {
    {
        std::ofstream file(home.Path() + "/Deutsch.lng");
        file << "[Language]\nID=1031\nName=Deutsch\n[Constants]\nC_Novice_Interface=Einfach\n";
    }
    {
        ManagerApp manager(Arguments());
        EXPECT_EQ(manager.Window().windowTitle(), "Quorvane Manager (Simple Interface)");
        QAction* german = manager.Window().findChild<QAction*>("M1031");
        ASSERT_NE(german, nullptr);
        german->trigger();
        EXPECT_EQ(manager.Window().windowTitle(), "Einfach");
    }
    ManagerApp next(Arguments());
    EXPECT_EQ(next.Window().windowTitle(), "Einfach");
}

TEST_F(ManagerAppTest, TheSchedulerTabShowsTheHomesScheduleAndSavesItForTheService) {
    const int year = QDate::currentDate().year();
    TSchedulerCollection file;
    TaskValues task;
    task.firstDay = task.endDay = DayNumber(year, 1, 1);
    PlaceTask(file, task);
    ASSERT_EQ(file.SaveToFile(home.Path() + "/Schedule.xml"), "");

    ManagerApp manager(Arguments());
    SchedulerTab& tab = *manager.Window().tb3;
    YearPlanner& calendar = *tab.Calendar;
    EXPECT_EQ(manager.Window().pgAdv->widget(2), &tab);
    EXPECT_EQ(calendar.Year(), year);
    auto colour = calendar.CellColour({1, 1});
    EXPECT_TRUE(colour && IsTaskColour(*colour));

    // Any change of the advanced face's tab shows the current year.
    calendar.SetYear(2000);
    manager.Window().pgAdv->setCurrentIndex(2);
    EXPECT_EQ(calendar.Year(), year);

    calendar.SelectRange(DayNumber(year, 12, 31), DayNumber(year, 12, 31));
    tab.SetRunTaskDialog([](TaskDialog&) { return true; });
    tab.ANewTask->trigger();
    TSchedulerCollection saved;
    saved.LoadFromFile(home.Path() + "/Schedule.xml");
    ASSERT_EQ(saved.Count(), 2u);
    EXPECT_EQ(std::next(saved.Items().begin())->DateSchedule, DayNumber(year, 12, 31));
    auto post = TakePost(board, kCommandPointer);
    ASSERT_TRUE(post);
    EXPECT_EQ(*post, std::make_pair(std::string("LoadScheduler"), std::string("True")));
}

// A mode picked in a list is asked of the power control, and what stays chosen is shown in both
// lists and saved: the command backend can suspend only with a command configured.
TEST_F(ManagerAppTest, APickedPowerOffModeStaysOnlyWhenTheComputerCanTakeItAndIsSaved) {
    const struct {
        const char* suspendCommand;
        int saved;
    } cases[] = {{"", 0}, {"true", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.suspendCommand);
        ASSERT_EQ(SettingsStore(PathsForHome(home.Path())).Update([&](SettingsDocument& settings) {
            settings.SetString(setting::kPowerControl, "command");
            settings.SetString(setting::kSuspendCommand, c.suspendCommand);
            settings.SetDword(setting::kShutdownMode, 2);
        }),
                  "");
        ManagerApp manager(Arguments());
        QComboBox* simple = manager.Window().tabSimple->cbShutdownMode1;
        QComboBox* advanced = manager.Window().tb1->cbShutdownMode;
        EXPECT_EQ(advanced->currentIndex(), 2);  // as loaded
        simple->setCurrentIndex(1);
        emit simple->activated(1);
        EXPECT_TRUE(test::RunUntil([&] {
            std::vector<std::string> problems;
            return SettingsStore(PathsForHome(home.Path()))
                       .Read(problems)
                       .Integer(setting::kShutdownMode) == c.saved;
        }));
        EXPECT_EQ(simple->currentIndex(), c.saved);
        EXPECT_EQ(advanced->currentIndex(), c.saved);
        EXPECT_EQ(manager.Control().Shutdown().Settings().shutdownMode, c.saved);
    }
}

}  // namespace
}  // namespace qv
