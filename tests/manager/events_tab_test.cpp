/*
 * Tests EventsTab on its own, without the manager window. The fixture attaches the tab to an event
 * collection, the home's paths, a recording log, a Qt scheduler and three callbacks: one reloads
 * Events.xml into the collection, and the other two count event-file saves and account saves.
 * tb4Show reloads the file, lists the 21 events and selects the first one. Each page edits the
 * selected event until its Save writes the list or its Cancel reads the event back. The account
 * editors write to the settings store, and the tests read those values back through SettingsStore;
 * Attach runs in the constructor, before any test touches the tab.
 */
#include "manager/events_tab.h"

#include "manager/qt_scheduler.h"
#include "platform/file_io.h"
#include "shared/password_cipher.h"
#include "shared/setting_names.h"
#include "shared/settings_store.h"
#include "support/process.h"
#include "support/recording_sinks.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <filesystem>
#include "manager/qstring_printer.h"

namespace qv {
namespace {

// The tab on its own over a home of its own; "saves" counts the files written.
class EventsTabTest : public ::testing::Test {
  protected:
    // The tab receives the shared collection and the callbacks here. `saves` rises only when an
    // events file is actually written, and `accountSaves` rises on each account save.
    EventsTabTest() {
        tab.Attach({events, paths, log, loop, TimeScale(), [this] { LoadEvents(); },
                    [this] { ++saves; }, [this] { ++accountSaves; }});
    }

    // As the program loads them: a file that cannot be read is logged.
    void LoadEvents() {
        // A file that fails to load has its exception logged with this prefix instead of letting
        // it escape into the tab. A missing file is not an error.
        try {
            if (FileExists(EventsFile()))
                events.LoadFromFile(EventsFile());
        } catch (const std::exception& error) {
            log.Error(std::string("(2877): ") + error.what());
        }
        // Sorting runs even after a failed or skipped load, so the list order holds for whatever
        // the collection contains.
        events.SortByEventID();
    }
    std::string EventsFile() const { return paths.ProgramPath() + kEventsFileName; }
    // Wraps the given Events elements in the same header and root element the tab writes.
    void WriteEvents(const std::string& items) {
        test::WriteFile(EventsFile(),
                        "<?xml version = \"1.0\"?><Events-list>" + items + "</Events-list>");
    }
    // Event n is row n - 1. Selecting programmatically also works while the list is disabled,
    // which the locking test relies on.
    void Select(int eventId) {
        tab.GridEvents->setCurrentItem(tab.GridEvents->topLevelItem(eventId - 1));
    }
    QTreeWidgetItem* Row(int eventId) { return tab.GridEvents->topLevelItem(eventId - 1); }
    // The icon role holds the mask of enabled channels the row shows, one bit per page.
    QVariant IconOf(int eventId) { return Row(eventId)->data(0, EventsTab::kIconRole); }
    // Fails the test if the store reports problems while reading, then returns the reader for
    // value checks.
    SettingsReader Settings() {
        std::vector<std::string> problems;
        SettingsReader settings = SettingsStore(paths).Read(problems);
        EXPECT_TRUE(problems.empty());
        return settings;
    }

    test::TempDir home;
    Paths paths = PathsForHome(home.Path());
    QtScheduler loop{TimeScale()};
    test::RecordingLog log;
    LanguageTexts texts;
    TEventsCollection events;
    int saves = 0;
    int accountSaves = 0;  // accounts written to the settings
    // Declared last, so it is built after texts, events and the other members the constructor
    // hands it, and destroyed before them.
    EventsTab tab{texts};
};

TEST_F(EventsTabTest, ShowingTheTabListsTheEventsAndShowsTheFirstWithItsNameAsDefaultText) {
    WriteEvents(
        "<Events><EventID>1</EventID><Message1>Custom body</Message1><Message3>Bye</Message3>"
        "</Events><Events><EventID>4</EventID><Enable2>True</Enable2></Events>");
    tab.tb4Show();
    // All 21 events are listed, whether or not the file has an item for them.
    ASSERT_EQ(tab.GridEvents->topLevelItemCount(), 21);
    EXPECT_EQ(Row(5)->text(0), "5");
    EXPECT_EQ(Row(5)->text(1), "Shutdown Active");
    // The trailing space is part of this default name.
    EXPECT_EQ(Row(21)->text(1), "Server Manual Shutdown ");
    // Event 4 has only Enable2, the instant-message channel, so its mask is 2. Event 1 has
    // messages but no channel enabled, so its mask is 0.
    EXPECT_EQ(IconOf(4), 2);
    EXPECT_EQ(IconOf(1), 0);
    EXPECT_EQ(IconOf(7), 0) << "an event without an item has no channel enabled";

    // Showing selects event 1. Its empty Subject and Message2 show the event's name, while its own
    // Message1 and Message3 are kept.
    EXPECT_EQ(tab.SelectedEventId(), 1);
    EXPECT_EQ(tab.meEmail->toPlainText(), "Custom body");
    EXPECT_EQ(tab.edSubject->text(), "Server Service Started");
    EXPECT_EQ(tab.meICQ->toPlainText(), "Server Service Started");
    EXPECT_EQ(tab.meBroadcast->toPlainText(), "Bye");
    for (QPushButton* button : {tab.btSave1, tab.btCancel1, tab.btSave4, tab.btGo1, tab.btGo3})
        EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();

    // An event without an item gets one, and the texts of the chosen language.
    ASSERT_TRUE(texts.Scan(test::SourcePath("resources/languages")).empty());
    // The stored language 1031 picks the German texts scanned above. ShowEventNames renames the
    // rows without reloading the file.
    texts.Select(1031);
    tab.ShowEventNames();
    EXPECT_EQ(Row(5)->text(1), "Herunterfahren läuft");
    ASSERT_EQ(events.FindEvent(3), nullptr);
    // Event 3 had no item, so selecting it creates one. The new item's default broadcast text is
    // the event name in the chosen language.
    Select(3);
    ASSERT_NE(events.FindEvent(3), nullptr);
    EXPECT_EQ(tab.meBroadcast->toPlainText(), "Server wird in 1 Minute heruntergefahren");
    EXPECT_EQ(saves, 0) << "showing an event writes nothing";

    // Each showing reads the file again.
    WriteEvents("<Events><EventID>1</EventID><Email>ops@example.org</Email></Events>");
    // The reload also resets the selection to event 1.
    tab.tb4Show();
    EXPECT_EQ(tab.SelectedEventId(), 1);
    EXPECT_EQ(tab.edEmails->text(), "ops@example.org");
}

// A hand-edited file whose MaskImg disagrees with its channels: the icon shows what is enabled,
// and a save sets or clears its own page's bit alone.
TEST_F(EventsTabTest, TheIconShowsTheEnabledChannelsAndASaveChangesOnlyItsPagesBit) {
    // MaskImg 9 claims bits 1 and 8, but only Enable1 is set, so the icon shows 1.
    WriteEvents(
        "<Events><EventID>6</EventID><MaskImg>9</MaskImg><Enable1>True</Enable1>"
        "</Events>");
    tab.tb4Show();
    EXPECT_EQ(IconOf(6), 1);
    Select(6);

    tab.chEnable3->setChecked(true);
    // Saving the terminal page ORs its bit into the stored mask: 9 | 4 = 13. The icon shows only
    // the enabled channels: 1 | 4 = 5.
    tab.btSaveClick(2);
    EXPECT_EQ(events.FindEvent(6)->MaskImg, 13);
    EXPECT_EQ(IconOf(6), 5);
    EXPECT_NE(test::ReadFile(EventsFile()).find("<MaskImg>13</MaskImg>"), std::string::npos);

    tab.chEnable1->setChecked(false);
    // Unticking Enable1 and saving page 0 clears bit 1 alone: 13 & ~1 = 12, and the icon becomes
    // 4. The stale bit 8 stays in the file.
    tab.btSaveClick(0);
    EXPECT_EQ(events.FindEvent(6)->MaskImg, 12);
    EXPECT_EQ(IconOf(6), 4);
    // One file is written per save.
    EXPECT_EQ(saves, 2);
}

TEST_F(EventsTabTest, UnsavedChangesOnAnyPageLockTheListUntilEachIsSavedOrCancelled) {
    tab.tb4Show();
    // Event 9 gets edits on page 0 and page 2, and each page tracks its own unsaved state.
    Select(9);
    tab.edEmails->setText("ops@example.org");
    tab.edIPAddress->setText("operator");
    EXPECT_FALSE(tab.GridEvents->isEnabled());
    // Saving page 2 stores the IP in event 9, but page 0 still holds the list locked.
    tab.btSaveClick(2);
    EXPECT_FALSE(tab.GridEvents->isEnabled()) << "the e-mail page is still unsaved";
    // Cancelling the last unsaved page unlocks the list and restores the e-mail field to event 9's
    // empty value.
    tab.btCancelClick(0);
    EXPECT_TRUE(tab.GridEvents->isEnabled());
    EXPECT_EQ(tab.edEmails->text(), "");
    EXPECT_EQ(events.FindEvent(9)->IP, "operator");

    // Selecting another event drops what was not saved.
    tab.spDelay4->setValue(12);
    EXPECT_FALSE(tab.GridEvents->isEnabled());
    // Selecting works on the locked list. It shows event 10 and drops the pending Delay4 change.
    Select(10);
    EXPECT_TRUE(tab.GridEvents->isEnabled());
    EXPECT_FALSE(tab.btSave4->isEnabled());
    EXPECT_EQ(tab.spDelay4->value(), 0);
}

TEST_F(EventsTabTest, TestButtonsAreEnabledByWhatTheirSendNeeds) {
    tab.tb4Show();
    tab.edSMTPHost->setText("127.0.0.1");
    tab.edSMTPEmailFrom->setText("ups@example.org");
    // The mail account is saved first, so the test button depends only on the page's state below.
    tab.btSaveSMTPClick();
    tab.edEmails->setText("ops@example.org");
    EXPECT_FALSE(tab.btGo1->isEnabled()) << "only a saved page or a selected event enables it";
    tab.btSaveClick(0);
    // Once page 0 is saved with an address, the mail test can run.
    EXPECT_TRUE(tab.btGo1->isEnabled());
    // Clearing the port is an unsaved account change. It enables the account's Save and disables
    // the test.
    tab.edSMTPPort->clear();
    EXPECT_FALSE(tab.btGo1->isEnabled()) << "an account change disables the test";
    EXPECT_TRUE(tab.btSaveSMTP->isEnabled());
    // Selecting another event does not bring the test back while the port stays empty.
    Select(2);
    EXPECT_FALSE(tab.btGo1->isEnabled()) << "no port";

    tab.edICQPassword->setText("secret");
    tab.edICQUIN->setText("111222333");
    tab.edUIN->setText("444555666");
    // Saving page 1 with a target UIN enables the instant-message test, even though the account's
    // typed UIN and password are still unsaved.
    tab.btSaveClick(1);
    EXPECT_TRUE(tab.btGo2->isEnabled());
    tab.cbICQProxyType->setCurrentIndex(2);
    EXPECT_TRUE(tab.btGo2->isEnabled()) << "a proxy type alone keeps the test";
    EXPECT_TRUE(tab.btSaveICQ->isEnabled());
    // Ticking proxy authentication disables the test again.
    tab.chProxyAuth->setChecked(true);
    EXPECT_FALSE(tab.btGo2->isEnabled());

    // The terminal-message test waits while the mail account is unsaved.
    tab.edIPAddress->setText("operator");
    EXPECT_FALSE(tab.btGo3->isEnabled());
    // Cancelling reads the mail account back from the settings. With a message typed, the terminal
    // test is then enabled.
    tab.btCancelSMTPClick();
    tab.meBroadcast->setPlainText("Mains lost");
    EXPECT_TRUE(tab.btGo3->isEnabled());
    EXPECT_FALSE(tab.btGo4->isEnabled());
    tab.edCommandLine->setText("/bin/true");
    // The program test needs only a command line here.
    EXPECT_TRUE(tab.btGo4->isEnabled());
}

TEST_F(EventsTabTest, AFileThatCannotBeWrittenIsLoggedAndTheServiceIsNotTold) {
    tab.tb4Show();
    // A directory at the file's path makes the write fail.
    std::filesystem::create_directory(EventsFile());  // in the way of the file
    tab.chEnable1->setChecked(true);
    tab.btSaveClick(0);
    ASSERT_FALSE(log.errors.empty());
    // rfind starting at position 0 checks that the last error begins with this prefix.
    EXPECT_EQ(log.errors.back().rfind("(2903): ", 0), 0u) << log.errors.back();
    // A failed write is not counted, so the service is not asked to reload.
    EXPECT_EQ(saves, 0);
    // Save ends disabled even though nothing was written.
    EXPECT_FALSE(tab.btSave1->isEnabled());
}

// The two account editors: values written and read back, passwords stored encrypted and deleted
// when blank, a missing type read as "None".
struct AccountCase {
    const char* name;
    void (*fill)(EventsTab&);
    // These are pointers to EventsTab members, so one loop drives both editors by applying them to
    // the fixture's tab.
    QPushButton* EventsTab::*save;
    QPushButton* EventsTab::*cancel;
    void (EventsTab::*saveClick)();
    void (EventsTab::*cancelClick)();
    QLineEdit* EventsTab::*host;
    std::string_view hostSetting;
    // Each password editor is paired with the setting it is stored under; the instant-message
    // account has two.
    std::vector<std::pair<QLineEdit * EventsTab::*, std::string_view>> passwords;
    QComboBox* EventsTab::*type;
    std::string_view typeSetting;
    // The index the fill leaves in `type`, expected back as the stored integer.
    int typeIndex;
};

const AccountCase kAccounts[] = {
    {"mail",
     [](EventsTab& tab) {
         tab.edSMTPHost->setText("mail.example.org");
         tab.edSMTPPort->setText("587");
         tab.edSMTPEmailFrom->setText("ups@example.org");
         tab.edSMTPLogin->setText("ups");
         tab.edSMTPPassword->setText("s3cret pass");
         tab.cbSMTPAuthlog->setCurrentIndex(2);
     },
     &EventsTab::btSaveSMTP,
     &EventsTab::btCancelSMTP,
     &EventsTab::btSaveSMTPClick,
     &EventsTab::btCancelSMTPClick,
     &EventsTab::edSMTPHost,
     setting::kSmtpHost,
     {{&EventsTab::edSMTPPassword, setting::kSmtpPassword}},
     &EventsTab::cbSMTPAuthlog,
     setting::kSmtpAuth,
     2},
    {"instant message",
     [](EventsTab& tab) {
         tab.edICQServer->setText("login.example.org");
         tab.edICQPort->setText("5191");
         tab.edICQUIN->setText("111222333");
         tab.edICQPassword->setText("icq pass");
         tab.cbICQProxyType->setCurrentIndex(2);
         tab.chProxyAuth->setChecked(true);
         tab.edProxyServer->setText("proxy.example.org");
         tab.edProxyPort->setText("1080");
         tab.edProxyUser->setText("ups");
         tab.edProxyPassword->setText("proxy pass");
     },
     &EventsTab::btSaveICQ,
     &EventsTab::btCancelICQ,
     &EventsTab::btSaveICQClick,
     &EventsTab::btCancelICQClick,
     &EventsTab::edICQServer,
     setting::kIcqServer,
     {{&EventsTab::edICQPassword, setting::kIcqPassword},
      {&EventsTab::edProxyPassword, setting::kProxyPassword}},
     &EventsTab::cbICQProxyType,
     setting::kProxyType,
     2},
};

TEST_F(EventsTabTest, AccountEditorsStoreTheirValuesAndReadThemBack) {
    for (const AccountCase& c : kAccounts) {
        SCOPED_TRACE(c.name);
        QPushButton* save = tab.*c.save;
        QPushButton* cancel = tab.*c.cancel;
        c.fill(tab);
        EXPECT_TRUE(save->isEnabled());
        EXPECT_TRUE(cancel->isEnabled());
        // accountSaves rises by exactly one per account save.
        const int savesBefore = accountSaves;
        (tab.*c.saveClick)();
        EXPECT_EQ(accountSaves, savesBefore + 1) << "the save is told, for the service";
        EXPECT_FALSE(save->isEnabled());
        EXPECT_FALSE(cancel->isEnabled());
        SettingsReader stored = Settings();
        EXPECT_EQ(stored.String(c.hostSetting), (tab.*c.host)->text().toStdString());
        EXPECT_EQ(stored.Integer(c.typeSetting), c.typeIndex);
        for (const auto& [edit, name] : c.passwords) {
            std::string typed = (tab.*edit)->text().toStdString();
            // The stored form is EncryptPassword of the typed text, never the typed text itself.
            EXPECT_EQ(stored.String(name), EncryptPassword(typed)) << name;
            EXPECT_NE(stored.String(name), typed) << name;
        }

        // Cancel reads the stored values back over the changed fields.
        (tab.*c.host)->setText("elsewhere.example.org");
        for (const auto& [edit, name] : c.passwords)
            (tab.*edit)->setText("changed");
        (tab.*c.cancelClick)();
        EXPECT_EQ((tab.*c.host)->text().toStdString(), stored.String(c.hostSetting));
        for (const auto& [edit, name] : c.passwords)
            EXPECT_EQ((tab.*edit)->text().toStdString(),
                      stored.Encrypted(name, kDefaultPassphrase));
        EXPECT_FALSE(save->isEnabled());

        // A blank password deletes the stored one; a missing type reads as "None".
        for (const auto& [edit, name] : c.passwords)
            (tab.*edit)->setText("  ");
        (tab.*c.saveClick)();
        for (const auto& [edit, name] : c.passwords)
            EXPECT_FALSE(Settings().String(name).has_value()) << name;
        // Removes the type setting outside the tab. The cancel below must read its absence as
        // index 0 while still restoring the host.
        ASSERT_EQ(SettingsStore(paths).Update(
                      [&](SettingsDocument& settings) { settings.Delete(c.typeSetting); }),
                  "");
        (tab.*c.cancelClick)();
        EXPECT_EQ((tab.*c.type)->currentIndex(), 0);
        EXPECT_EQ((tab.*c.host)->text().toStdString(), stored.String(c.hostSetting));
    }
    // The streamed message is evaluated only when the check fails, that is when errors is not
    // empty, so front() has an element.
    EXPECT_TRUE(log.errors.empty()) << log.errors.front();
}

TEST_F(EventsTabTest, TheSendersSeeTheAccountsAsThePageShowsThem) {
    kAccounts[0].fill(tab);
    kAccounts[1].fill(tab);
    // PageAccounts reads the fields as they stand, unsaved and unencrypted, not the stored
    // settings.
    Accounts accounts = tab.PageAccounts();
    EXPECT_EQ(accounts.smtp.host, "mail.example.org");
    EXPECT_EQ(accounts.smtp.port, "587");
    EXPECT_EQ(accounts.smtp.from, "ups@example.org");
    EXPECT_EQ(accounts.smtp.login, "ups");
    EXPECT_EQ(accounts.smtp.password, "s3cret pass");
    EXPECT_EQ(accounts.smtp.auth, 2);
    EXPECT_EQ(accounts.icq.server, "login.example.org");
    EXPECT_EQ(accounts.icq.port, "5191");
    EXPECT_EQ(accounts.icq.uin, "111222333");
    EXPECT_EQ(accounts.icq.password, "icq pass");
    EXPECT_EQ(accounts.icq.proxy.type, 2);
    EXPECT_TRUE(accounts.icq.proxy.auth);
    EXPECT_EQ(accounts.icq.proxy.host, "proxy.example.org");
    EXPECT_EQ(accounts.icq.proxy.port, "1080");
    EXPECT_EQ(accounts.icq.proxy.user, "ups");
    EXPECT_EQ(accounts.icq.proxy.password, "proxy pass");
}

}  // namespace
}  // namespace qv
