#include "manager/manager_app.h"

#include "manager/level_bar.h"
#include "manager/main_tab.h"
#include "manager/settings_tab.h"
#include "manager/simple_face.h"
#include "manager/status_lamp.h"
#include "shared/board_fixture.h"
#include "shared/board_posts.h"
#include "shared/setting_names.h"
#include "shared/settings_store.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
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

// Relaying the installed service, a change on the "Settings" tab is saved and the service told
// to reload; the manager searches no port of its own. Without the service nothing is posted.
TEST_F(ManagerAppTest, TheSettingsTabTellsTheRelayedServiceOfItsSaves) {
    for (bool asService : {true, false}) {
        SCOPED_TRACE(asService ? "relaying" : "alone");
        ASSERT_EQ(SettingsStore(PathsForHome(home.Path())).Update([&](SettingsDocument& settings) {
            settings.SetDword(setting::kAsService, asService ? 1 : 0);
            settings.SetString(setting::kPort, "USB");
        }),
                  "");
        ManagerApp manager(Arguments());
        EXPECT_EQ(manager.Window().tabSimple->btFindPort->isEnabled(), !asService);
        EXPECT_EQ(manager.Window().tb2->chAsService2->isChecked(), asService);
        EXPECT_FALSE(TakePost(board, kCommandPointer));  // loading tells nothing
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

}  // namespace
}  // namespace qv
