// The manager driven as a person drives it: its window, keys typed into its boxes and clicks,
// then the settings file, the schedule, the log and the UPS simulator checked. Every timer runs
// ten times faster.
#include "e2e/service_fixture.h"
#include "manager/events_tab.h"
#include "manager/main_tab.h"
#include "manager/main_window.h"
#include "manager/manager_app.h"
#include "manager/planner_mouse.h"
#include "manager/qt_loop.h"
#include "manager/scheduler_tab.h"
#include "manager/settings_tab.h"
#include "manager/simple_face.h"
#include "manager/task_dialog.h"
#include "manager/timeline_view.h"
#include "manager/user_input.h"
#include "manager/year_planner.h"
#include "platform/paths.h"
#include "shared/date_time.h"
#include "shared/scheduler_collection.h"
#include "shared/setting_names.h"
#include "shared/settings_store.h"
#include "support/scoped_environment.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <fstream>

namespace qv {
namespace {

using namespace std::chrono_literals;
namespace s = setting;

constexpr int kTimeScale = 10;

// Replaces what a spin box holds by `text`, key by key, and ends the edit with Enter.
void TypeInto(QSpinBox* box, const QString& text) {
    test::PressKey(box, Qt::Key_End);
    for (int i = 0; i < 8; ++i)
        test::PressKey(box, Qt::Key_Backspace);
    for (QChar digit : text)
        test::PressKey(box, static_cast<Qt::Key>(Qt::Key_0 + digit.digitValue()), digit);
    test::PressKey(box, Qt::Key_Return);
}

// Types `text` into a line edit, key by key.
void TypeText(QWidget* edit, const QString& text) {
    for (QChar c : text)
        test::PressKey(edit, static_cast<Qt::Key>(c.toUpper().unicode()), c);
}

class ManagerPersonTest : public ::testing::Test {
  protected:
    ManagerArguments Arguments() const {
        ManagerArguments arguments;
        arguments.home = fixture.Home().Path();
        arguments.timeScale = kTimeScale;
        return arguments;
    }
    // The manager alone, watching the simulator.
    std::unique_ptr<ManagerApp> StartAlone() {
        fixture.StartSimulator();
        fixture.WriteSettings(
            {{"Port", fixture.PortPath()}, {"Power Control", "dry-run"}, {"Debug", "dword:1"}});
        auto manager = std::make_unique<ManagerApp>(Arguments());
        manager->Start();
        EXPECT_TRUE(test::RunUntil([&] { return Received("Q1\\r") > 0; }, 20000)) << fixture.Log();
        return manager;
    }
    size_t Received(const std::string& command) {
        auto received = fixture.Sim().Received();
        return static_cast<size_t>(std::count(received.begin(), received.end(), command));
    }
    std::optional<std::int32_t> StoredNumber(std::string_view name) const {
        std::vector<std::string> problems;
        return SettingsStore(PathsForHome(fixture.Home().Path())).Read(problems).Integer(name);
    }

    test::ServiceFixture fixture{kTimeScale};
};

TEST_F(ManagerPersonTest, ADelayTypedWholeIsSavedAsTypedAndTheOthersKeepTheirs) {
    auto manager = StartAlone();
    TimelineView& timeline = *manager->Window().tb2->Timeline;
    TypeInto(timeline.spUPSShutdown, "15");
    EXPECT_EQ(timeline.spUPSShutdown->value(), 15);
    EXPECT_EQ(StoredNumber(s::kTimeOutClientsShutdown), 8);
    EXPECT_EQ(StoredNumber(s::kTimeOutServerShutdown), 9);
    EXPECT_EQ(StoredNumber(s::kTimeOutUpsShutdown), 15);
}

TEST_F(ManagerPersonTest, AloneAServerDelayTypedInTheWindowIsTheNextCountdownsLength) {
    auto manager = StartAlone();
    TypeInto(manager->Window().tb2->Timeline->spServerShutdown, "3");
    ASSERT_EQ(StoredNumber(s::kTimeOutServerShutdown), 3);
    ASSERT_EQ(fixture.Sim().Send("mains off"), "ok");
    EXPECT_TRUE(test::RunUntil([&] { return fixture.CountInLog("Start Countdown: 3") == 1; }))
        << fixture.Log();
    EXPECT_EQ(fixture.CountInLog("Start Countdown"), 1u) << fixture.Log();
}

// Beside the service only the service counts down, with the delay the person set in the window;
// the window shows the service's countdown.
TEST_F(ManagerPersonTest, BesideTheServiceTheWindowShowsTheServicesCountdownWithTheNewDelay) {
    fixture.Start({{"As Service", "dword:1"}, {"TimeOut Server Shutdown", "dword:1"}});
    ASSERT_TRUE(fixture.WaitForPolls(1)) << fixture.Log();
    ManagerApp manager(Arguments());
    manager.Start();
    ASSERT_TRUE(manager.Control().RelayMode());
    TypeInto(manager.Window().tb2->Timeline->spServerShutdown, "4");
    ASSERT_EQ(StoredNumber(s::kTimeOutServerShutdown), 4);
    // The service has taken the manager's "LoadSettings".
    ASSERT_TRUE(test::RunUntil([&] {
        return manager.Control().Relay().AllPosted() &&
               fixture.Qvctl({"board", "dump"}).out.find("LoadSettings") == std::string::npos;
    }));

    ASSERT_EQ(fixture.Sim().Send("mains off"), "ok");
    QLabel* countdown = manager.Window().tb1->LCountdown1;
    EXPECT_TRUE(test::RunUntil([&] { return countdown->text().toInt() > 180; }))
        << fixture.Log() << " shown: " << countdown->text().toStdString();
    EXPECT_EQ(fixture.CountInLog("Start Countdown"), 1u) << fixture.Log();
    EXPECT_EQ(fixture.CountInLog("Start Countdown: 4"), 1u) << fixture.Log();
    ASSERT_EQ(fixture.Sim().Send("mains on"), "ok");
    EXPECT_TRUE(test::RunUntil([&] { return countdown->isHidden(); })) << fixture.Log();
    EXPECT_EQ(Received("S01\\r"), 0u);
}

// A dismissed password prompt ends the elevation with 126: the box goes back, nothing is saved
// as a service, and the manager goes on watching the UPS itself.
TEST_F(ManagerPersonTest, ADismissedPasswordPromptLeavesTheManagerWatchingTheUps) {
    test::TempDir tools;
    const std::string dismissed = tools.File("dismissed-prompt");
    std::ofstream(dismissed) << "#!/bin/sh\nexit 126\n";
    ASSERT_EQ(::chmod(dismissed.c_str(), 0755), 0);
    test::ScopedEnvironment elevation("QV_ELEVATE", dismissed);

    auto manager = StartAlone();
    QCheckBox* asService = manager->Window().tabSimple->chAsService;
    ASSERT_TRUE(test::RunUntil([&] { return asService->isEnabled(); })) << fixture.Log();
    test::ClickWithMouse(asService);
    EXPECT_TRUE(test::RunUntil([&] { return fixture.CountInLog("(1886): ") > 0; }))
        << fixture.Log();
    EXPECT_NE(fixture.Log().find("exit status 126"), std::string::npos) << fixture.Log();
    EXPECT_FALSE(asService->isChecked());
    EXPECT_FALSE(manager->Control().RelayMode());
    EXPECT_NE(StoredNumber(s::kAsService), 1);
    const size_t polls = Received("Q1\\r");
    EXPECT_TRUE(test::RunUntil([&] { return Received("Q1\\r") > polls + 1; }, 20000));
}

// A task added by qvctl while the window is open stays when the person adds one of their own.
TEST_F(ManagerPersonTest, ATaskAddedMeanwhileByQvctlStaysWhenThePersonAddsOne) {
    auto manager = StartAlone();
    const int year = QDate::currentDate().year() + 1;
    auto added = fixture.Qvctl({"schedule", "add", "--kind", "once", "--from",
                                std::to_string(year) + "-03-10", "--at", "04:00"});
    ASSERT_EQ(added.exitCode, 0) << added.err;

    const MainWindow& window = manager->Window();
    window.pgAdv->setCurrentWidget(window.tb3);
    SchedulerTab& tab = *window.tb3;
    tab.Calendar->SetYear(year);
    test::Click(*tab.Calendar, {5, 20});
    // The dialog shows modal; the person ticks "with clients" and clicks OK.
    QTimer::singleShot(0, [] {
        auto* dialog = dynamic_cast<TaskDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        test::ClickWithMouse(dialog->chServerAndClients);
        test::ClickWithMouse(dialog->btOK);
    });
    tab.ANewTask->trigger();

    TSchedulerCollection saved;
    saved.LoadFromFile(fixture.Home().File("Schedule.xml"));
    ASSERT_EQ(saved.Count(), 2u) << fixture.File("Schedule.xml");
    EXPECT_EQ(saved[0].DateSchedule, DayNumber(year, 3, 10));
    EXPECT_EQ(saved[1].DateSchedule, DayNumber(year, 5, 20));
}

// An event set by qvctl while the window is open stays when the person saves another one.
TEST_F(ManagerPersonTest, AnEventSetMeanwhileByQvctlStaysWhenThePersonSavesAnother) {
    auto manager = StartAlone();
    const MainWindow& window = manager->Window();
    window.pgAdv->setCurrentWidget(window.tb4);
    EventsTab& tab = *window.tb4;
    auto set = fixture.Qvctl({"events", "set", "10", "Enable1=True", "EMAIL=ops@example.org"});
    ASSERT_EQ(set.exitCode, 0) << set.err;

    QTreeWidgetItem* fifth = tab.GridEvents->topLevelItem(4);
    test::ClickWithMouse(tab.GridEvents->viewport(),
                         QRectF(tab.GridEvents->visualItemRect(fifth)).center());
    ASSERT_EQ(tab.GridEvents->currentItem(), fifth);
    TypeText(tab.edCommandLine, "/bin/true");
    test::ClickWithMouse(tab.btSave4);

    auto shown = fixture.Qvctl({"events", "show", "10"});
    EXPECT_NE(shown.out.find("ops@example.org"), std::string::npos) << shown.out;
    shown = fixture.Qvctl({"events", "show", "5"});
    EXPECT_NE(shown.out.find("/bin/true"), std::string::npos) << shown.out;
}

}  // namespace
}  // namespace qv
