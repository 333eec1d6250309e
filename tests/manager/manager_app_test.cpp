#include "manager/manager_app.h"

#include "manager/about_box.h"
#include "manager/history_tab.h"
#include "manager/level_bar.h"
#include "manager/main_tab.h"
#include "manager/simple_face.h"
#include "manager/status_lamp.h"
#include "shared/board_fixture.h"
#include "shared/board_posts.h"
#include "shared/setting_names.h"
#include "shared/settings_store.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>
#include <fstream>

namespace qv {
namespace {

// The manager beside a "service" whose board is the fixture's, in the fixture's home.
class ManagerAppTest : public test::BoardTest {
  protected:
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

// The about box alone, once it has the UPS's description.
TEST_F(ManagerAppTest, TheAboutPageIsAScreenshotOfTheAboutBox) {
    ASSERT_TRUE(PublishData(board, "InfoUPS", " Maker\rModel 1000\r2.01"));
    ManagerApp manager(Arguments());
    manager.StartScreenshot(shot, "about", 60);
    EXPECT_EQ(QApplication::exec(), 0);
    QImage image(QString::fromStdString(shot));
    ASSERT_FALSE(image.isNull());
    std::unique_ptr<AboutBox> box = manager.Help().NewAboutBox();
    ASSERT_EQ(box->Version->text(), " Maker\nModel 1000\n2.01");
    EXPECT_EQ(image.size(), box->sizeHint());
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
    EXPECT_EQ(tab->Shown(), (EventsHistorySettings{true, 300, paths.ProgramPath() + "Events.txt"}));
    EXPECT_FALSE(tab->btSaveEH->isEnabled());

    tab->spSizeEvents->setValue(400);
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
    test::WriteFile(PathsForHome(home.Path()).SettingsFile(),
                    "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Quorvane\\Settings]\n"
                    "\"Port\"=\"COM1\n");
    ManagerApp manager(Arguments());
    std::string log = test::ReadFile(home.File("QVM.log"));
    size_t lines = 0;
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
    manager.Help().SetAboutShown([&](AboutBox& box) { described = box.Version->text(); });
    manager.Start();
    QDeadlineTimer deadline(30000);
    while (described.isEmpty() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        manager.Window().AABout->trigger();
    }
    EXPECT_EQ(described, " Maker\nModel 1000\n2.01");
}

}  // namespace
}  // namespace qv
