/*
 * Drives the settings page through its widgets and checks three things after each action: what the
 * widgets show, what the settings file holds, and what the fixture's hooks recorded. Settings are
 * stored straight into the file before Load; widgets are then clicked, set or typed into, and the
 * file is read back through a fresh store. Installing or removing the service runs the elevation
 * script outside the click, so those tests spin the event loop until the reload hook fires before
 * reading the record file.
 */
#include "manager/settings_page.h"

#include "manager/main_tab.h"
#include "manager/main_window.h"
#include "manager/qstring_printer.h"
#include "manager/qt_loop.h"
#include "manager/settings_page_fixture.h"
#include "manager/settings_tab.h"
#include "manager/simple_face.h"
#include "manager/timeline_view.h"
#include "platform/file_io.h"
#include "shared/password_cipher.h"
#include "shared/setting_names.h"
#include "support/recording_sinks.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSpinBox>
#include <QToolButton>
#include <memory>

namespace qv {
namespace {

namespace s = setting;

// Every setting is stored with a value that differs from the widget's initial one, so each shown
// value traces back to its key; the file is then compared byte-for-byte to show that the load
// wrote nothing.
TEST_F(SettingsPageTest, ALoadShowsEveryValueOnBothFacesAndSavesNothing) {
    Store([](SettingsDocument& d) {
        d.SetString(s::kProgrammPath, "/opt/ups/");
        d.SetDword(s::kAutoRun, 1);
        d.SetDword(s::kRunMinimize, 1);
        d.SetDword(s::kAsService, 1);
        d.SetDword(s::kAsServer, 1);
        d.SetDword(s::kCommunicationPort, 4321);
        // Stored encrypted; the password field shows it decrypted as "pw".
        d.SetString(s::kServerPassword, EncryptPassword("pw"));
        d.SetString(s::kPort, "/dev/ttyFAKE1");
        d.SetDword(s::kInterval, 4);
        d.SetDword(s::kTimeOutShutdown, 6);
        d.SetDword(s::kTimeOutNotification, 2);
        d.SetDword(s::kTimeOutClientsShutdown, 11);
        d.SetDword(s::kTimeOutServerShutdown, 12);
        d.SetDword(s::kTimeOutUpsShutdown, 15);
        d.SetDword(s::kTimeOutPowerOn, 40);
        d.SetDword(s::kShutdownMode, 2);
    });
    // A snapshot of the file before the load.
    const std::string before = File();
    page->Load();
    for (QCheckBox* box :
         {simple.chAutoRun, tab.chAutoRun2, simple.chRunMinimize, tab.chRunMinimize2,
          simple.chAsService, tab.chAsService2, tab.chRunAsServer}) {
        SCOPED_TRACE(box->objectName().toStdString());
        EXPECT_TRUE(box->isChecked());
        EXPECT_TRUE(box->isEnabled());
    }
    // An installed service that serves the network puts the page into relay mode, and the owner is
    // told exactly once.
    EXPECT_TRUE(page->RelayMode());
    EXPECT_EQ(relayChanges, std::vector<bool>{true});
    EXPECT_EQ(tab.edCommPort->value(), 4321);
    EXPECT_TRUE(tab.edCommPort->isEnabled());
    EXPECT_EQ(tab.edServerPassword->text(), "pw");
    for (QComboBox* list : {simple.cbPort, tab.cbPortAdv}) {
        EXPECT_EQ(list->currentText(), "/dev/ttyFAKE1");
        EXPECT_FALSE(list->isEnabled());  // the service's port
    }
    // Both search buttons are off as well, since the port belongs to the service.
    EXPECT_FALSE(simple.btFindPort->isEnabled());
    EXPECT_FALSE(tab.btFindPort1->isEnabled());
    EXPECT_EQ(tab.spPeriod->value(), 4);
    // The load reports the stored period to the owner once.
    EXPECT_EQ(periods, std::vector<int>{4});
    EXPECT_EQ(window.tb1->spTimeOut->value(), 6);
    EXPECT_EQ(timeline.spNotificationDelay->value(), 2);
    EXPECT_EQ(timeline.spClientsShutdown->value(), 11);
    EXPECT_EQ(timeline.spServerShutdown->value(), 12);
    EXPECT_EQ(timeline.spUPSShutdown->value(), 15);
    EXPECT_EQ(timeline.spPowerOnDelay->value(), 40);
    EXPECT_EQ(window.tb1->cbShutdownMode->currentIndex(), 2);
    EXPECT_EQ(simple.cbShutdownMode1->currentIndex(), 2);
    EXPECT_EQ(File(), before);
    EXPECT_TRUE(posts.empty());
    EXPECT_EQ(searches, 0);
    EXPECT_TRUE(log.errors.empty());
}

// A stored number outside its range is shown at the nearest end and stays as it is stored until
// the person changes it: ticking another box writes the rest, not it.
TEST_F(SettingsPageTest, ANumberOutsideItsRangeIsShownClampedAndNotWrittenBack) {
    Store([](SettingsDocument& d) {
        d.SetDword(s::kInterval, 60);
        d.SetDword(s::kTimeOutPowerOn, 20000);
    });
    page->Load();
    // 60 lies above spPeriod's maximum of 30, so the box shows 30 and the period hook reports the
    // shown 30, not the stored 60; 20000 likewise shows as 9999.
    EXPECT_EQ(tab.spPeriod->value(), 30);
    EXPECT_EQ(periods, std::vector<int>{30});
    EXPECT_EQ(timeline.spPowerOnDelay->value(), 9999);
    // Clicking another box saves, yet the stored interval and delay keep their out-of-range
    // values.
    tab.chRunMinimize2->click();
    EXPECT_EQ(Stored().Flag(s::kRunMinimize), true);
    EXPECT_EQ(Stored().Integer(s::kInterval), 60);
    EXPECT_EQ(Stored().Integer(s::kTimeOutPowerOn), 20000);
    // Only a change to the period box itself writes it: 29 replaces 60.
    tab.spPeriod->setValue(29);
    EXPECT_EQ(Stored().Integer(s::kInterval), 29);
}

TEST_F(SettingsPageTest, WithoutAStoredPortTheFirstSerialPortIsShownAndASearchAsked) {
    page->Load();
    for (QComboBox* list : {simple.cbPort, tab.cbPortAdv}) {
        QStringList items;
        for (int i = 0; i < list->count(); ++i)
            items << list->itemText(i);
        // USB comes first, then the ports from QV_SERIAL_PORTS in order, so index 1 is the first
        // serial port.
        EXPECT_EQ(items, (QStringList{"USB", "/dev/ttyFAKE0", "/dev/ttyFAKE1"}));
        EXPECT_EQ(list->currentIndex(), 1);
        EXPECT_TRUE(list->isEnabled());
    }
    // With no stored port, the load makes exactly one search of its own.
    EXPECT_EQ(searches, 1);
    EXPECT_EQ(searchesByPerson, 0) << "a load without a port asks the program's own search";
    EXPECT_FALSE(page->RelayMode());
    EXPECT_TRUE(simple.btFindPort->isEnabled());
    EXPECT_FALSE(simple.chAsService->isEnabled());  // until the UPS answers
    EXPECT_FALSE(tab.chRunAsServer->isEnabled());
    // Each button click is a person's search: the total goes from 1 to 3 and the person's count
    // from 0 to 2.
    tab.btFindPort1->click();
    simple.btFindPort->click();
    EXPECT_EQ(searches, 3);
    EXPECT_EQ(searchesByPerson, 2);
    // The stored one is shown but is no port of the machine's: only a person's search tries it.
    EXPECT_TRUE(page->MachinePort("/dev/ttyFAKE0"));
    // A stored port that is no longer there is shown all the same.
    Store([](SettingsDocument& d) { d.SetString(s::kPort, "/dev/ttyGONE"); });
    // A stored port means the load makes no search, so the count stays at 3.
    page->Load();
    EXPECT_EQ(simple.cbPort->currentText(), "/dev/ttyGONE");
    EXPECT_EQ(tab.cbPortAdv->currentText(), "/dev/ttyGONE");
    EXPECT_EQ(searches, 3);
    // Not among the QV_SERIAL_PORTS entries, so it is no port of the machine's.
    EXPECT_FALSE(page->MachinePort("/dev/ttyGONE"));
}

// Each change of the user's is stored at once, with the twin box following; the service is
// not told while the manager does not relay it.
TEST_F(SettingsPageTest, EachUserChangeIsSavedAtOnce) {
    page->Load();
    struct Case {
        const char* what;
        std::function<void()> change;
        std::string_view setting;
        int expected;
    };
    // The cases run in order and depend on it: the first run-minimized click ticks the box (1),
    // and the second, from the other face, clears it (0), which shows the twin box followed.
    const Case cases[] = {
        {"poll interval", [&] { tab.spPeriod->setValue(5); }, s::kInterval, 5},
        {"communication port", [&] { tab.edCommPort->setValue(1234); }, s::kCommunicationPort,
         1234},
        {"shutdown timeout", [&] { window.tb1->spTimeOut->setValue(7); }, s::kTimeOutShutdown, 7},
        {"power-on delay", [&] { timeline.spPowerOnDelay->setValue(30); }, s::kTimeOutPowerOn, 30},
        {"run minimized, simple face", [&] { simple.chRunMinimize->click(); }, s::kRunMinimize, 1},
        {"run minimized, settings tab", [&] { tab.chRunMinimize2->click(); }, s::kRunMinimize, 0},
        {"auto run, settings tab", [&] { tab.chAutoRun2->click(); }, s::kAutoRun, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        EXPECT_EQ(Stored().Integer(c.setting), c.expected);
    }
    // 1 is spPeriod's initial value reported by the load; 5 comes from the first case.
    EXPECT_EQ(periods, (std::vector<int>{1, 5}));
    EXPECT_EQ(simple.chRunMinimize->isChecked(), tab.chRunMinimize2->isChecked());
    EXPECT_TRUE(simple.chAutoRun->isChecked());
    // Ticking auto run wrote an autostart entry under XDG_CONFIG_HOME, and clearing it from the
    // simple face removes it again.
    EXPECT_TRUE(FileExists(config.File("autostart/quorvane-manager.desktop")));
    simple.chAutoRun->click();
    EXPECT_FALSE(tab.chAutoRun2->isChecked());
    EXPECT_FALSE(FileExists(config.File("autostart/quorvane-manager.desktop")));
    EXPECT_EQ(Stored().Integer(s::kAutoRun), 0);
    // The rest of the save: the face and language in force, the simple face's port.
    EXPECT_EQ(Stored().Integer(s::kLanguage), 1031);
    EXPECT_EQ(Stored().Integer(s::kAdvancedInterface), 1);
    // The first serial port, shown without a stored one, is saved along with the rest.
    EXPECT_EQ(Stored().String(s::kPort), "/dev/ttyFAKE0");
    // The page is not relaying here, so nothing reaches the service.
    EXPECT_TRUE(posts.empty());
    EXPECT_TRUE(log.errors.empty());
}

TEST_F(SettingsPageTest, AnAutostartEntryThatCannotBeWrittenIsLogged) {
    page->Load();
    // A plain file in the autostart folder's place makes the entry impossible to write.
    test::WriteFile(config.File("autostart"), "in the folder's place");
    tab.chAutoRun2->click();
    ASSERT_EQ(log.errors.size(), 1u);
    // rfind with position 0 equals 0 only when the message begins with this code prefix.
    EXPECT_EQ(log.errors[0].rfind("(1350): ", 0), 0u) << log.errors[0];
    EXPECT_EQ(Stored().Integer(s::kAutoRun), 1);  // the box keeps the user's choice
}

TEST_F(SettingsPageTest, APortChosenByHandGoesToBothListsAndIsSaved) {
    page->Load();
    // setCurrentIndex emits no activated signal, which stands for a person's pick, so the signal
    // is emitted by hand.
    tab.cbPortAdv->setCurrentIndex(2);
    emit tab.cbPortAdv->activated(2);
    EXPECT_EQ(simple.cbPort->currentIndex(), 2);
    EXPECT_EQ(chosenPorts, std::vector<std::string>{"/dev/ttyFAKE1"});
    EXPECT_EQ(Stored().String(s::kPort), "/dev/ttyFAKE1");
    // Index 0 is USB, which is saved as the text "USB".
    simple.cbPort->setCurrentIndex(0);
    emit simple.cbPort->activated(0);
    EXPECT_EQ(tab.cbPortAdv->currentIndex(), 0);
    EXPECT_EQ(Stored().String(s::kPort), "USB");
}

// The user's change of one delay, then the rules; what they give is saved.
TEST_F(SettingsPageTest, TheTimelineFollowsItsRulesAtEachChange) {
    struct Case {
        const char* what;
        QSpinBox* editor;
        int value;
        TimelineDelays expected;
    };
    // Each case starts from clients 8, server 9, UPS 10 and notification 1; the expected delays
    // are in the order clients, server, UPS, notification. Notification 3 leaves UPS at 10 and
    // brings clients and server down to 7, which is 10 minus 3; UPS 5 brings them down to 4;
    // clients 20 is brought back to the server's 9.
    const Case cases[] = {
        {"notification 3", timeline.spNotificationDelay, 3, {7, 7, 10, 3}},
        {"UPS 5", timeline.spUPSShutdown, 5, {4, 4, 5, 1}},
        {"clients above the server", timeline.spClientsShutdown, 20, {9, 9, 10, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Storing and reloading before each case keeps the cases from seeing one another's
        // changes.
        Store([](SettingsDocument& d) {
            d.SetDword(s::kTimeOutClientsShutdown, 8);
            d.SetDword(s::kTimeOutServerShutdown, 9);
            d.SetDword(s::kTimeOutUpsShutdown, 10);
            d.SetDword(s::kTimeOutNotification, 1);
        });
        page->Load();  // the defaults, shown without a save
        c.editor->setValue(c.value);
        TimelineDelays shown{timeline.spClientsShutdown->value(),
                             timeline.spServerShutdown->value(), timeline.spUPSShutdown->value(),
                             timeline.spNotificationDelay->value()};
        EXPECT_EQ(shown, c.expected);
        // What is saved matches what is shown, field by field.
        SettingsReader stored = Stored();
        EXPECT_EQ(stored.Integer(s::kTimeOutClientsShutdown), c.expected.clients);
        EXPECT_EQ(stored.Integer(s::kTimeOutServerShutdown), c.expected.server);
        EXPECT_EQ(stored.Integer(s::kTimeOutUpsShutdown), c.expected.ups);
        EXPECT_EQ(stored.Integer(s::kTimeOutNotification), c.expected.notification);
    }
}

// Relaying the service, every keystroke stores the password encrypted and tells the service;
// a blank password is deleted.
TEST_F(SettingsPageTest, TheServerPasswordIsSavedAtEveryKeystroke) {
    LoadRelaying();
    QLineEdit* editor = tab.edServerPassword;
    ASSERT_TRUE(editor->isEnabled());
    // Each keystroke saves at once; Encrypted reads the value back decrypted with the default
    // passphrase.
    Type(editor, Qt::Key_A, "a");
    EXPECT_EQ(Stored().Encrypted(s::kServerPassword, kDefaultPassphrase), "a");
    Type(editor, Qt::Key_B, "b");
    EXPECT_EQ(Stored().Encrypted(s::kServerPassword, kDefaultPassphrase), "ab");
    // The raw stored text is exactly EncryptPassword's output for the same password.
    EXPECT_EQ(Stored().String(s::kServerPassword), EncryptPassword("ab"));
    Type(editor, Qt::Key_Backspace);
    Type(editor, Qt::Key_Backspace);
    // After two Backspaces the field is blank, and the key is deleted rather than stored empty.
    EXPECT_EQ(Stored().String(s::kServerPassword), std::nullopt);
    // Four keystrokes make four LoadSettings posts, the two that emptied the field among them.
    EXPECT_EQ(posts, Posts(4, {"LoadSettings", "True"}));
}

TEST_F(SettingsPageTest, RunAsUpsServerIsPostedWhileRelaying) {
    LoadRelaying();
    // Clearing the box saves 0, turns off the port and password editors and, while relaying, posts
    // AsServer False after a LoadSettings post.
    tab.chRunAsServer->click();
    EXPECT_EQ(Stored().Integer(s::kAsServer), 0);
    EXPECT_FALSE(tab.edCommPort->isEnabled());
    EXPECT_FALSE(tab.edServerPassword->isEnabled());
    tab.chRunAsServer->click();
    EXPECT_TRUE(tab.edCommPort->isEnabled());
    EXPECT_EQ(posts, (Posts{{"LoadSettings", "True"},
                            {"AsServer", "False"},
                            {"LoadSettings", "True"},
                            {"AsServer", "True"}}));
}

TEST_F(SettingsPageTest, WithoutTheServiceRunAsUpsServerIsOnlySaved) {
    page->Load();
    // The box starts disabled until a UPS answers, so it is enabled by hand before the click.
    tab.chRunAsServer->setEnabled(true);
    tab.chRunAsServer->click();
    EXPECT_EQ(Stored().Integer(s::kAsServer), 1);
    EXPECT_TRUE(tab.edCommPort->isEnabled());
    // Saved only: nothing is posted while the page does not relay.
    EXPECT_TRUE(posts.empty());
}

// Ticking "Run as System Service" installs the service and makes the manager a relay at once;
// clearing it also clears "Run As UPS Server", removes the service and ends the relay after.
TEST_F(SettingsPageTest, TheServiceIsInstalledAndRemovedByItsBoxes) {
    page->Load();
    // Turns the service boxes on, as a UPS answer would, so they can be clicked.
    page->SetServiceBoxesEnabled(true);
    // Relay mode and the twin box change within the click; the installation itself comes later.
    simple.chAsService->click();
    EXPECT_TRUE(page->RelayMode());
    EXPECT_EQ(relayChanges, std::vector<bool>{true});
    EXPECT_TRUE(tab.chAsService2->isChecked());
    EXPECT_FALSE(simple.cbPort->isEnabled());
    EXPECT_FALSE(simple.chAsService->isEnabled());  // while the command runs
    // The reload hook marks the end of the elevation command; after it, the record file holds the
    // command's arguments, one per line.
    ASSERT_TRUE(test::RunUntil([&] { return reloads == 1; }));
    EXPECT_EQ(test::ReadFile(scripts.File("record")), "/usr/sbin/QVManager\n/install\n/silent\n");
    EXPECT_EQ(Stored().Integer(s::kAsService), 1);
    EXPECT_TRUE(simple.chAsService->isEnabled());
    EXPECT_TRUE(tab.chRunAsServer->isEnabled());
    // The server box is ticked so that clearing the service can be seen to clear it as well; the
    // posts it made are then dropped.
    tab.chRunAsServer->click();
    posts.clear();

    tab.chAsService2->click();
    EXPECT_FALSE(simple.chAsService->isChecked());
    EXPECT_FALSE(tab.chRunAsServer->isChecked());
    EXPECT_TRUE(page->RelayMode());  // until the service is gone
    ASSERT_TRUE(test::RunUntil([&] { return reloads == 2; }));
    EXPECT_EQ(test::ReadFile(scripts.File("record")), "/usr/sbin/QVManager\n/uninstall\n/silent\n");
    EXPECT_EQ(relayChanges, (std::vector<bool>{true, false}));
    EXPECT_EQ(Stored().Integer(s::kAsService), 0);
    EXPECT_EQ(Stored().Integer(s::kAsServer), 0);
    EXPECT_TRUE(simple.cbPort->isEnabled());
    EXPECT_TRUE(simple.btFindPort->isEnabled());
    EXPECT_EQ(posts, (Posts{{"AsServer", "False"}}));  // told while still relaying
    EXPECT_TRUE(log.errors.empty());
}

// An installation that failed (the elevation missing, the password prompt dismissed) installed
// nothing: it is logged with its reason, the boxes are cleared and the manager watches the UPS
// itself, across restarts.
TEST_F(SettingsPageTest, AFailedInstallationIsLoggedAndTheManagerGoesOnWatchingItself) {
    struct Case {
        const char* name;
        std::string elevation;
        const char* reason;
    } cases[] = {
        {"no elevation program", scripts.File("missing-elevation"), "(1886): "},
        {"the password prompt dismissed", scripts.Script("dismissed", "exit 126\n"),
         "exit status 126"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case rebuilds the page and service with its own elevation and resets the recorders
        // the checks read.
        MakePage(c.elevation);
        reloads = 0;
        log.errors.clear();
        relayChanges.clear();
        page->Load();
        page->SetServiceBoxesEnabled(true);
        tab.chAsService2->click();
        EXPECT_TRUE(page->RelayMode());  // while it is tried
        ASSERT_TRUE(test::RunUntil([&] { return reloads == 1; }));
        ASSERT_EQ(log.errors.size(), 1u);
        // Both failures are logged under the same prefix; the reason inside the message tells them
        // apart.
        EXPECT_EQ(log.errors[0].rfind("(1886): ", 0), 0u) << log.errors[0];
        EXPECT_NE(log.errors[0].find(c.reason), std::string::npos) << log.errors[0];
        EXPECT_EQ(Stored().Integer(s::kAsService), 0);
        EXPECT_FALSE(simple.chAsService->isChecked());
        EXPECT_FALSE(tab.chAsService2->isChecked());
        EXPECT_FALSE(page->RelayMode());
        // Relay mode was entered for the attempt and then left when it failed; the stored 0 keeps
        // it off after a restart.
        EXPECT_EQ(relayChanges, (std::vector<bool>{true, false}));
    }
}

TEST_F(SettingsPageTest, AUserWhoMayNotWriteSeesTheSettingsReadOnlyAndIsToldOnce) {
    Store([](SettingsDocument& d) { d.SetDword(s::kInterval, 3); });
    // From here on the store's write check answers no.
    writable = false;
    const std::string before = File();
    page->Load();
    // A second load still shows the read-only message only once.
    page->Load();
    EXPECT_EQ(messages, std::vector<std::string>{ReadOnlySettingsMessage(paths.SettingsFile())});
    EXPECT_EQ(tab.spPeriod->value(), 3);
    for (QWidget* control :
         {static_cast<QWidget*>(tab.findChild<QGroupBox*>("PStart")),
          static_cast<QWidget*>(tab.PTimeline), static_cast<QWidget*>(tab.spPeriod),
          static_cast<QWidget*>(window.tb1->spTimeOut), static_cast<QWidget*>(simple.chAutoRun),
          static_cast<QWidget*>(simple.chRunMinimize), static_cast<QWidget*>(simple.chAsService)})
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    // Enabling the service boxes later is refused while the settings are read-only.
    page->SetServiceBoxesEnabled(true);
    EXPECT_FALSE(simple.chAsService->isEnabled());
    // A value change does not touch the file.
    tab.spPeriod->setValue(9);
    EXPECT_EQ(File(), before);
}

}  // namespace
}  // namespace qv
