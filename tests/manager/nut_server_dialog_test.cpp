/*
 * Checks the "Network UPS Tools..." dialog reached from the Settings tab. It opens with the stored
 * values, or the defaults when there are none. OK writes the values back, with the password
 * encrypted under the key from the passphrase file. Cancel leaves the settings file untouched. The
 * service is told only when the manager relays it, and a user who may not write the settings
 * cannot open the dialog at all. OpenDialog queues the answering code before it clicks the button,
 * so that the code runs while the modal dialog is showing.
 */
#include "manager/nut_server_dialog.h"

#include "manager/qstring_printer.h"
#include "manager/settings_page_fixture.h"
#include "shared/password_cipher.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

namespace qv {
namespace {

namespace s = setting;

// The Settings tab's "Network UPS Tools..." button, its dialog answered as soon as it shows.
class NutServerDialogTest : public SettingsPageTest {
  protected:
    void OpenDialog(const std::function<void(NutServerDialog&)>& answer) {
        bool answered = false;
        // A zero-delay timer fires inside the event loop the modal dialog runs while click() is
        // still blocked, so the dialog can be answered there.
        QTimer::singleShot(0, [&] {
            auto* dialog = dynamic_cast<NutServerDialog*>(QApplication::activeModalWidget());
            // A failed ASSERT leaves only this lambda. answered then stays false, and the check
            // after click() reports the failure.
            ASSERT_NE(dialog, nullptr);
            answered = true;
            answer(*dialog);
        });
        tab.btNutServer->click();
        // If no dialog opened, the timer has not run by the time click() returns, so answered is
        // still false.
        EXPECT_TRUE(answered);
    }
    void WritePassphrase(const std::string& passphrase) {
        // The file ends in a newline, yet passwords are expected encrypted under "site key", so
        // the trailing newline is not part of the key.
        test::WriteFile(paths.PassphraseFile(), passphrase + "\n");
    }
};

TEST_F(NutServerDialogTest, OkSavesTheValuesWithThePasswordEncryptedUnderTheKey) {
    WritePassphrase("site key");
    page->Load();
    EXPECT_TRUE(tab.btNutServer->isEnabled());  // also while the manager runs without the service
    OpenDialog([](NutServerDialog& dialog) {
        // A file without the values shows the table's defaults.
        EXPECT_FALSE(dialog.chNutServer->isChecked());
        // These are the defaults the dialog shows when the file holds none of the values.
        EXPECT_EQ(dialog.edNutPort->value(), 3493);
        EXPECT_EQ(dialog.edNutPort->maximum(), 65535);
        EXPECT_EQ(dialog.edNutListenAddresses->text(), "127.0.0.1 ::1");
        EXPECT_EQ(dialog.edNutUpsName->text(), "ups");
        EXPECT_EQ(dialog.spNutLogoutWait->value(), 15);
        EXPECT_EQ(dialog.spNutLogoutWait->maximum(), 600);
        EXPECT_EQ(dialog.edNutPassword->echoMode(), QLineEdit::Password);
        dialog.chNutServer->click();
        dialog.edNutPort->setValue(10493);
        dialog.edNutListenAddresses->setText("*");
        dialog.edNutUpsName->setText("rack1");
        dialog.edNutUpsDescription->setText("Rack 1");
        dialog.edNutUser->setText("monuser");
        dialog.edNutPassword->setText("s3cret");
        dialog.spNutLogoutWait->setValue(30);
        dialog.btNutOK->click();
    });
    SettingsReader stored = Stored();
    EXPECT_EQ(stored.Flag(s::kNutServer), true);
    EXPECT_EQ(stored.Integer(s::kNutPort), 10493);
    EXPECT_EQ(stored.String(s::kNutListenAddresses), "*");
    EXPECT_EQ(stored.String(s::kNutUpsName), "rack1");
    EXPECT_EQ(stored.String(s::kNutUpsDescription), "Rack 1");
    EXPECT_EQ(stored.String(s::kNutUser), "monuser");
    EXPECT_EQ(stored.Integer(s::kNutLogoutWait), 30);
    // The stored text equals the encryption under the passphrase and differs from the one-argument
    // encryption. This shows the key from the file was really used.
    EXPECT_EQ(stored.String(s::kNutPassword), EncryptPassword("s3cret", "site key"));
    EXPECT_NE(stored.String(s::kNutPassword), EncryptPassword("s3cret"));
    // The plain password appears nowhere in the settings file.
    EXPECT_EQ(File().find("s3cret"), std::string::npos);
    EXPECT_TRUE(posts.empty());  // without the service nobody is told
}

TEST_F(NutServerDialogTest, TheDialogShowsTheStoredValuesAndABlankPasswordDeletesIt) {
    WritePassphrase("site key");
    Store([](SettingsDocument& d) {
        d.SetDword(s::kNutServer, 1);
        d.SetDword(s::kNutPort, 70000);  // beyond the range: shown clamped
        d.SetString(s::kNutUpsName, "rack2");
        d.SetString(s::kNutUser, "admin");
        d.SetString(s::kNutPassword, EncryptPassword("old pw", "site key"));
    });
    page->Load();
    OpenDialog([](NutServerDialog& dialog) {
        EXPECT_TRUE(dialog.chNutServer->isChecked());
        // The stored 70000 is above the spin box maximum of 65535, so the box shows 65535.
        EXPECT_EQ(dialog.edNutPort->value(), 65535);
        EXPECT_EQ(dialog.edNutUpsName->text(), "rack2");
        EXPECT_EQ(dialog.edNutUser->text(), "admin");
        EXPECT_EQ(dialog.edNutPassword->text(), "old pw");
        // A password of only spaces counts as blank. OK then removes the stored password while the
        // user and the flag stay.
        dialog.edNutPassword->setText("  ");
        dialog.btNutOK->click();
    });
    SettingsReader stored = Stored();
    EXPECT_EQ(stored.String(s::kNutPassword), std::nullopt);
    EXPECT_EQ(stored.String(s::kNutUser), "admin");
    EXPECT_EQ(stored.Flag(s::kNutServer), true);
}

TEST_F(NutServerDialogTest, RelayingOkTellsTheServiceAndCancelChangesNothing) {
    // The page loads as it does when the manager relays the service, so saving posts to it. posts
    // records those messages.
    LoadRelaying();
    const std::string before = File();
    OpenDialog([](NutServerDialog& dialog) {
        dialog.chNutServer->click();
        dialog.edNutUser->setText("monuser");
        dialog.edNutPassword->setText("s3cret");
        dialog.btNutCancel->click();
    });
    // After Cancel the file must be byte for byte what it was before the dialog opened.
    EXPECT_EQ(File(), before);
    EXPECT_TRUE(posts.empty());

    OpenDialog([](NutServerDialog& dialog) {
        EXPECT_FALSE(dialog.chNutServer->isChecked());  // Cancel kept nothing
        dialog.chNutServer->click();
        dialog.btNutOK->click();
    });
    EXPECT_EQ(Stored().Flag(s::kNutServer), true);
    // OK while relaying saves the value and posts exactly one LoadSettings message with "True".
    EXPECT_EQ(posts, (Posts{{"LoadSettings", "True"}}));
}

TEST_F(NutServerDialogTest, AUserWhoMayNotWriteTheSettingsCannotOpenTheDialog) {
    // The settings are made unwritable before the page loads, which leaves the button disabled.
    writable = false;
    page->Load();
    EXPECT_FALSE(tab.btNutServer->isEnabled());
}

}  // namespace
}  // namespace qv
