/*
 * Runs the whole manager application against a board and a temporary home directory provided by
 * RelayingManagerTest, driving it through the real Qt event loop. Data published on the board
 * before a ManagerApp is built shows up in its window. StartScreenshot takes a picture of a named
 * page and ends QApplication::exec, with 0 on success and 1 when the file cannot be written. Other
 * tests cover show requests, the log, the saved language, settings, the schedule and the power-off
 * mode, the History and About pages, and the LoadSettings or LoadScheduler commands posted on the
 * board for the service.
 */
#include "manager/manager_app.h"

#include "manager/about_box.h"
#include "manager/history_tab.h"
#include "manager/level_bar.h"
#include "manager/main_tab.h"
#include "manager/qt_loop.h"
#include "manager/relaying_manager_test.h"
#include "manager/scheduler_tab.h"
#include "manager/settings_tab.h"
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
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <fstream>

namespace qv {
namespace {

class ManagerAppTest : public test::RelayingManagerTest {
  protected:
    // The shot is written inside the test's own home directory.
    std::string shot = home.Path() + "/shot.png";
};

TEST_F(ManagerAppTest, AScreenshotShowsTheFirstReplyOfTheService) {
    // Published before the manager is built, so this reply is waiting when the manager first reads
    // the board.
    ASSERT_TRUE(PublishData(board, "DataUPS", "231.0 190.0 228.0 037 50.0 13.0 25.0 00000001"));
    ManagerApp manager(Arguments());
    // The last argument limits how long to wait for a reply; the no-reply test passes 0 and still
    // gets its shot.
    manager.StartScreenshot(shot, "main", 60);
    EXPECT_EQ(QApplication::exec(), 0);
    const MainWindow& window = manager.Window();
    EXPECT_EQ(window.pgAdv->currentIndex(), 0);
    EXPECT_EQ(window.tb1->pbLoad->Position(), 37.0);
    EXPECT_FALSE(window.tb1->pbLoad->isHidden());
    EXPECT_TRUE(window.tb1->Lamp(4)->Lit());  // a line-interactive UPS
    QImage image(QString::fromStdString(shot));
    // The picture covers the whole window.
    EXPECT_EQ(image.size(), window.size());
}

// The wait of a screenshot taken at the first reply ends with its manager: it neither touches
// the manager gone nor ends a later loop.
TEST_F(ManagerAppTest, AScreenshotTakenAtTheReplyLeavesNoWaitBehind) {
    ASSERT_TRUE(PublishData(board, "DataUPS", "231.0 190.0 228.0 037 50.0 13.0 25.0 00000001"));
    {
        ManagerApp manager(Arguments());
        manager.StartScreenshot(shot, "main", 1);
        ASSERT_EQ(QApplication::exec(), 0);
    }
    QEventLoop later;
    bool ranToItsEnd = false;
    // If a wait left over from the screenshot quit this loop or reached the destroyed manager, the
    // loop would end early or crash, and ranToItsEnd would stay false.
    QTimer::singleShot(1500, [&] {
        ranToItsEnd = true;
        later.quit();
    });
    later.exec();
    EXPECT_TRUE(ranToItsEnd);
}

TEST_F(ManagerAppTest, WithoutAReplyTheScreenshotIsTakenAfterTheWait) {
    ManagerApp manager(Arguments());
    // "events" selects tab 3, matching the tab order Main, Settings, Scheduler, Events, History.
    manager.StartScreenshot(shot, "events", 0);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_EQ(manager.Window().pgAdv->currentIndex(), 3);
    // With no reply, the load bar stays hidden as it was at the start.
    EXPECT_TRUE(manager.Window().tb1->pbLoad->isHidden());
    EXPECT_FALSE(QImage(QString::fromStdString(shot)).isNull());
}

TEST_F(ManagerAppTest, AScreenshotThatCannotBeWrittenEndsWithOne) {
    ManagerApp manager(Arguments());
    // The parent directory does not exist, so the write fails.
    manager.StartScreenshot(home.Path() + "/missing/shot.png", "simple", 0);
    EXPECT_EQ(QApplication::exec(), 1);
}

// A second start asks the first to show: its window comes to the front with the focus, over a
// window that covered it.
TEST_F(ManagerAppTest, AShowRequestBringsTheWindowToTheFrontWithTheFocus) {
    ManagerApp manager(Arguments());
    manager.ShowRequested();
    QWidget cover;
    // The cover sits exactly over the manager's window and takes the focus; RunUntil spins the
    // loop until the focus really moves.
    cover.setGeometry(manager.Window().geometry());
    cover.show();
    cover.activateWindow();
    ASSERT_TRUE(test::RunUntil([&] { return QApplication::activeWindow() == &cover; }));
    manager.ShowRequested();
    // The second request must take the focus back from the cover.
    EXPECT_TRUE(test::RunUntil([&] { return QApplication::activeWindow() == &manager.Window(); }));
}

TEST_F(ManagerAppTest, LogLinesAlsoGoToBothLastErrorLists) {
    // Debug is switched on so that the manager writes log lines; Update must return an empty
    // message.
    ASSERT_EQ(SettingsStore(PathsForHome(home.Path())).Update([](SettingsDocument& settings) {
        settings.SetDword(setting::kDebug, 1);
    }),
              "");
    ManagerApp manager(Arguments());
    manager.ShowRequested();
    // In the lists, a date and a time are followed by a space and the message; in the log file, a
    // tab comes before the message.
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
        // A language file in the home directory is found at start: its ID 1031 gives the action
        // name M1031, and its C_Novice_Interface entry becomes the simple face's caption.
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
    // Built after the first manager is gone, so it can only know the choice through what was
    // saved.
    ManagerApp next(Arguments());
    EXPECT_EQ(next.Window().windowTitle(), "Einfach");
}

// Relaying the installed service, a change on the "Settings" tab is saved and the service told
// to reload; the manager searches no port of its own. Without the service nothing is posted.
TEST_F(ManagerAppTest, TheSettingsTabTellsTheRelayedServiceOfItsSaves) {
    // Each pass rewrites the settings and builds a fresh manager.
    for (bool asService : {true, false}) {
        SCOPED_TRACE(asService ? "relaying" : "alone");
        ASSERT_EQ(SettingsStore(PathsForHome(home.Path())).Update([&](SettingsDocument& settings) {
            settings.SetDword(setting::kAsService, asService ? 1 : 0);
            settings.SetString(setting::kPort, "USB");
        }),
                  "");
        ManagerApp manager(Arguments());
        // When the service is relayed, the manager's own port search is disabled.
        EXPECT_EQ(manager.Window().tabSimple->btFindPort->isEnabled(), !asService);
        EXPECT_EQ(manager.Window().tb2->chAsService2->isChecked(), asService);
        // Loading the settings posts no command.
        EXPECT_FALSE(TakePost(board, kCommandPointer));  // loading tells nothing
        // Changing the period saves it at once as the interval setting.
        manager.Window().tb2->spPeriod->setValue(3);
        std::vector<std::string> problems;
        EXPECT_EQ(
            SettingsStore(PathsForHome(home.Path())).Read(problems).Integer(setting::kInterval), 3);
        auto post = TakePost(board, kCommandPointer);
        if (asService) {
            ASSERT_TRUE(post);
            EXPECT_EQ(*post, (std::pair<std::string, std::string>{"LoadSettings", "True"}));
        } else {
            EXPECT_FALSE(post);
        }
    }
}

TEST_F(ManagerAppTest, TheSchedulerTabShowsTheHomesScheduleAndSavesItForTheService) {
    // The calendar opens on the current year, so the task is placed on 1 January of that year.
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

    // The new task goes on 31 December. The dialog hook accepts it without showing anything, so
    // the file must then hold two tasks and a LoadScheduler command must be posted.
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
    // Both cases start from a saved mode of 2 and pick mode 1. With no suspend command the mode
    // falls back to 0, and with a command it stays 1.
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
        // setCurrentIndex does not emit activated, which Qt sends only for a user's choice, so the
        // signal is emitted here by hand.
        emit simple->activated(1);
        // The save happens later in the event loop, so the test polls the file until it holds the
        // expected mode.
        EXPECT_TRUE(test::RunUntil([&] {
            std::vector<std::string> problems;
            return SettingsStore(PathsForHome(home.Path()))
                       .Read(problems)
                       .Integer(setting::kShutdownMode) == c.saved;
        }));
        EXPECT_EQ(simple->currentIndex(), c.saved);
        EXPECT_EQ(advanced->currentIndex(), c.saved);
        // The shutdown sequence's own settings must agree with the lists and the file.
        EXPECT_EQ(manager.Control().Shutdown().Settings().shutdownMode, c.saved);
    }
}

// The about box alone, once it has the UPS's description.
TEST_F(ManagerAppTest, TheAboutPageIsAScreenshotOfTheAboutBox) {
    // The description's "\r" separators show as line breaks in the box, as the check below
    // expects.
    ASSERT_TRUE(PublishData(board, "InfoUPS", " Maker\rModel 1000\r2.01"));
    ManagerApp manager(Arguments());
    manager.StartScreenshot(shot, "about", 60);
    EXPECT_EQ(QApplication::exec(), 0);
    QImage image(QString::fromStdString(shot));
    ASSERT_FALSE(image.isNull());
    std::unique_ptr<AboutBox> box = manager.Help().NewAboutBox();
    ASSERT_EQ(box->Version->text(), " Maker\nModel 1000\n2.01");
    // The picture is of the about box alone, at its preferred size.
    EXPECT_EQ(image.size(), box->sizeHint());
}

// A UPS (or whoever writes the board) that sends markup has it shown as characters: an image
// of /dev/zero would be read without end.
TEST_F(ManagerAppTest, MarkupFromTheUpsIsShownAsItsCharacters) {
    const std::string hostile = "#ACME <img src=/dev/zero>\r<b>Model</b>\r1";
    ASSERT_TRUE(PublishData(board, "InfoUPS", hostile));
    ManagerApp manager(Arguments());
    // The about page's picture, taken once the description has come.
    manager.StartScreenshot(shot, "about", 60);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(QImage(QString::fromStdString(shot)).isNull());
    std::unique_ptr<AboutBox> box = manager.Help().NewAboutBox();
    EXPECT_EQ(box->Version->text(), "#ACME <img src=/dev/zero>\n<b>Model</b>\n1");
    EXPECT_FALSE(box->grab().isNull());
    // Every label in the about box and in the main window must use plain text, so that text from
    // the board is never read as markup.
    for (const QWidget* root :
         {static_cast<const QWidget*>(box.get()), static_cast<const QWidget*>(&manager.Window())}) {
        for (QLabel* label : root->findChildren<QLabel*>())
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
    }
}

// The settings load fills the tab in; its Save writes the settings file and has the service
// read it again.
TEST_F(ManagerAppTest, TheHistoryTabShowsTheStoredValuesAndSaveHasTheServiceReload) {
    const Paths paths = PathsForHome(home.Path());
    ASSERT_EQ(SettingsStore(paths).Update([](SettingsDocument& settings) {
        settings.SetDword(setting::kSaveEvents, 1);
        settings.SetDword(setting::kMaxSizeEvents, 300);
    }),
              "");
    ManagerApp manager(Arguments());
    HistoryTab* tab = manager.Window().tb5;
    // The tab shows the stored values, and the events file lies in the program path; Save stays
    // disabled until something changes.
    EXPECT_EQ(tab->Shown(), (EventsHistorySettings{true, 300, paths.ProgramPath() + "Events.txt"}));
    EXPECT_FALSE(tab->btSaveEH->isEnabled());

    tab->spSizeEvents->setValue(400);
    // The click saves the size and the path and posts LoadSettings, and Save is disabled again
    // afterwards.
    tab->btSaveEH->click();
    std::vector<std::string> problems;
    SettingsReader stored = SettingsStore(paths).Read(problems);
    EXPECT_EQ(stored.Integer(setting::kMaxSizeEvents), 400);
    EXPECT_EQ(stored.String(setting::kPathFileEvents), paths.ProgramPath() + "Events.txt");
    auto post = TakePost(board, kCommandPointer);
    ASSERT_TRUE(post);
    EXPECT_EQ(post->first, "LoadSettings");
    EXPECT_FALSE(tab->btSaveEH->isEnabled());
}

// The start loads the settings twice (the tray's start-up, the window's creation); the History
// tab reads what each load has read, so a problem of the file is logged once a load.
TEST_F(ManagerAppTest, AnUnreadableSettingsLineIsLoggedOnceASettingsLoad) {
    // The string value is never closed with a quote, so this line cannot be read.
    test::WriteFile(PathsForHome(home.Path()).SettingsFile(),
                    "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Quorvane\\Settings]\n"
                    "\"Port\"=\"COM1\n");
    ManagerApp manager(Arguments());
    std::string log = test::ReadFile(home.File("QVM.log"));
    size_t lines = 0;
    // Counts each mention of "settings.reg" in the log; two loads must give exactly two.
    for (size_t at = log.find("settings.reg"); at != std::string::npos;
         at = log.find("settings.reg", at + 1))
        ++lines;
    EXPECT_EQ(lines, 2u) << log;
}

TEST_F(ManagerAppTest, ShowLogFileOpensTheManagersOwnLog) {
    ASSERT_EQ(SettingsStore(PathsForHome(home.Path())).Update([](SettingsDocument& settings) {
        settings.SetDword(setting::kDebug, 1);
    }),
              "");
    std::vector<QUrl> opened;
    // The second argument replaces the opening of links, so the URL is recorded instead of opened.
    ManagerApp manager(Arguments(), [&](const QUrl& url) { opened.push_back(url); });
    manager.ShowRequested();  // writes a line
    manager.Window().AShowLog->trigger();
    EXPECT_EQ(opened,
              std::vector<QUrl>{QUrl::fromLocalFile(QString::fromStdString(home.File("QVM.log")))});
}

TEST_F(ManagerAppTest, TheAboutBoxTellsTheUpsDescriptionTheServicePosted) {
    ASSERT_TRUE(PublishData(board, "InfoUPS", " Maker\rModel 1000\r2.01"));
    ManagerApp manager(Arguments());
    QString described;
    // The hook captures the description each time the about box is shown.
    manager.Help().SetAboutShown([&](AboutBox& box) { described = box.Version->text(); });
    manager.Start();
    QDeadlineTimer deadline(30000);
    // Keeps processing events and showing the about box until the description arrives or the 30000
    // ms deadline passes.
    while (described.isEmpty() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        manager.Window().AABout->trigger();
    }
    EXPECT_EQ(described, " Maker\nModel 1000\n2.01");
}

}  // namespace
}  // namespace qv
