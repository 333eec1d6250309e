/*
 * Checks what ManagerApp does at start-up, given settings written beforehand into the fixture's
 * home directory. Each test writes its settings through SettingsStore, builds a ManagerApp from
 * Arguments(), and reads the results from the window, the "Last Error" list or the QVM.log file.
 * Some tests also call Start() and then WatchSessionEnd(). They then raise a termination signal,
 * or have a FakeLogind on a private system bus announce a shutdown, and wait on the Qt loop for
 * the window to close. SetUp points the UPS port at a file in the home that nothing creates, so no
 * device ever answers.
 */
#include "manager/manager_app.h"

#include "manager/simple_face.h"
#include "shared/board_fixture.h"
#include "shared/setting_names.h"
#include "shared/settings_store.h"
#include "support/fake_logind.h"
#include "support/private_system_bus.h"
#include "support/process.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QToolButton>
#include <csignal>
#include <filesystem>
#include "manager/qstring_printer.h"

namespace qv {
namespace {

using namespace std::chrono_literals;

class ManagerStartUpTest : public test::BoardTest {
  protected:
    // The manager watches the UPS itself here: on a port that no device is behind.
    void SetUp() override {
        BoardTest::SetUp();
        Settings([&](SettingsDocument& settings) {
            settings.SetString(setting::kPort, home.File("no-port"));
        });
    }
    ManagerArguments Arguments() {
        ManagerArguments arguments;
        arguments.home = home.Path();
        return arguments;
    }
    void Settings(std::function<void(SettingsDocument&)> change) {
        // Update returns an error text, and an empty one means it succeeded. Because this is a
        // void helper, a failed ASSERT leaves only the helper, not the calling test.
        ASSERT_EQ(SettingsStore(PathsForHome(home.Path())).Update(std::move(change)), "");
    }
    // The "Last Error" list's lines without their time stamps, oldest first.
    static QStringList LoggedLines(const ManagerApp& manager) {
        QStringList lines;
        const QComboBox* list = manager.Window().tabSimple->cbLastError;
        // The list holds the newest line at index 0, so it is walked backwards to give oldest
        // first. mid() drops the 20 characters that the time stamp pattern takes, date, space,
        // time and space.
        for (int i = list->count() - 1; i >= 0; --i)
            lines << list->itemText(i).mid(QString("dd.mm.yyyy hh:mm:ss ").size());
        return lines;
    }
    // Runs the Qt loop until the window has really closed.
    static bool WaitForTheEnd(const ManagerApp& manager, const std::function<void()>& nudge = {}) {
        return test::WaitFor(
            [&] {
                // The nudge runs before every pass of the loop, so a caller can keep sending
                // something until the manager has reacted to it.
                if (nudge)
                    nudge();
                QApplication::processEvents();
                // Both conditions must hold: the window is terminating and is also hidden. If that
                // does not happen within 10 s, the wait returns false.
                return manager.Window().Terminating() && !manager.Window().isVisible();
            },
            10s);
    }
};

TEST_F(ManagerStartUpTest, SettingsThenEventsScheduleAndSettingsAgain) {
    // "two" is not a number, so the manager meets a value of the wrong type for this setting.
    Settings(
        [](SettingsDocument& settings) { settings.SetString(setting::kTimeOutShutdown, "two"); });
    // Files that cannot be read: directories in their places.
    ASSERT_TRUE(std::filesystem::create_directory(home.File("Events.xml")));
    ASSERT_TRUE(std::filesystem::create_directory(home.File("Schedule.xml")));
    ManagerApp manager(Arguments());
    QStringList lines = LoggedLines(manager);
    // Four lines are expected. The settings error comes first, then the errors for the two
    // unreadable files, then the settings error again when the settings are read a second time.
    ASSERT_EQ(lines.size(), 4) << lines.join("\n").toStdString();
    EXPECT_EQ(lines[0], "(1169): Invalid data type for \"TimeOut Shutdown\"");
    // Only the error codes are checked. The text after each code is not pinned by the test.
    EXPECT_TRUE(lines[1].startsWith("(2877): ")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith("(2392): ")) << lines[2].toStdString();
    EXPECT_EQ(lines[3], lines[0]);
}

TEST_F(ManagerStartUpTest, TheChosenFaceIsSavedForTheNextStart) {
    {
        ManagerApp manager(Arguments());
        EXPECT_FALSE(manager.Window().AdvancedFace());
        // The next ManagerApp must already see this choice when it is built, so it has to be
        // stored while this one exists or as it is destroyed.
        manager.Window().AInterfaceAdvance->trigger();
    }
    {
        ManagerApp manager(Arguments());
        EXPECT_TRUE(manager.Window().AdvancedFace());
        EXPECT_EQ(manager.Window().windowTitle(), "Quorvane Manager (Advanced Interface)");
        manager.Window().ASimpleInterface->trigger();
    }
    ManagerApp manager(Arguments());
    EXPECT_FALSE(manager.Window().AdvancedFace());
}

TEST_F(ManagerStartUpTest, RelayingTheServiceWhosePortItIsTheManagerOffersNoPortSearch) {
    // Both passes share the same home. Each pass rewrites the As Service value before it builds a
    // new manager.
    for (bool relay : {true, false}) {
        SCOPED_TRACE(relay ? "As Service" : "alone");
        Settings([&](SettingsDocument& settings) {
            settings.SetDword(setting::kAsService, relay ? 1 : 0);
        });
        ManagerApp manager(Arguments());
        // The port search button is disabled exactly when the manager relays the service.
        EXPECT_EQ(manager.Window().tabSimple->btFindPort->isEnabled(), !relay);
        EXPECT_EQ(manager.Control().RelayMode(), relay);
    }
}

TEST_F(ManagerStartUpTest, WithoutATrayTheWindowShowsEvenWhenStartedMinimisedAndTheLogSaysSoOnce) {
    Settings([](SettingsDocument& settings) { settings.SetDword(setting::kRunMinimize, 1); });
    ManagerApp manager(Arguments());
    ASSERT_FALSE(manager.Window().TrayAvailable());  // the offscreen platform has none
    manager.Start();
    EXPECT_TRUE(manager.Window().isVisible());
    const QString said =
        "No system tray on this desktop: the window stays shown, closing it ends "
        "the program";
    EXPECT_EQ(LoggedLines(manager), QStringList{said});
    std::string log = test::ReadFile(home.File("QVM.log"));
    // If the first and last positions are the same, the sentence occurs at most once. The next
    // check makes it exactly once.
    EXPECT_EQ(log.find(said.toStdString()), log.rfind(said.toStdString()));
    EXPECT_NE(log.find(said.toStdString()), std::string::npos) << log;
}

TEST_F(ManagerStartUpTest, TerminationSignalsCloseTheWindowWithoutTheQuestion) {
    // Each signal gets a fresh manager. raise() delivers the signal to this process, and since
    // nobody answers a dialog here, the wait succeeds only if the window closes without asking.
    for (int signal : {SIGTERM, SIGINT}) {
        ManagerApp manager(Arguments());
        manager.Start();
        manager.WatchSessionEnd();
        ASSERT_EQ(::raise(signal), 0);
        EXPECT_TRUE(WaitForTheEnd(manager)) << signal;
    }
}

TEST_F(ManagerStartUpTest, LogindPreparingTheShutdownClosesTheWindow) {
    test::PrivateSystemBus bus;
    // The test cannot run its own bus without the bus daemon, so it is skipped rather than failed.
    if (bus.DaemonMissing())
        GTEST_SKIP() << bus.Error();
    ASSERT_EQ(bus.Error(), "");
    test::FakeLogind logind(bus.Address());
    ASSERT_EQ(logind.Error(), "");
    ManagerApp manager(Arguments());
    manager.Start();
    manager.WatchSessionEnd();
    // The manager subscribes in the background; signal until it has heard.
    EXPECT_TRUE(WaitForTheEnd(manager, [&] { logind.PrepareForShutdown(true); }));
}

}  // namespace
}  // namespace qv
