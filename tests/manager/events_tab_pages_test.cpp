// The Events tab's four pages in the whole manager beside a service: a page is edited, cancelled,
// edited again and saved; each save writes "Events.xml" and tells the service to load it.

#include "manager/events_tab.h"
#include "manager/manager_app.h"
#include "manager/relaying_manager_test.h"
#include "shared/board_fixture.h"
#include "shared/board_posts.h"
#include "shared/password_cipher.h"
#include "shared/setting_names.h"
#include "shared/settings_store.h"
#include "support/process.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>
#include <map>

namespace qv {
namespace {

using Properties = std::map<std::string, std::string>;

// One "Events" element as the file holds it: every property in the written order, its value
// from `values` or the default.
std::string ItemText(const Properties& values) {
    // Each row pairs a property name with the text written when `values` lacks it. This order is
    // the order the file is expected to hold, so reordering these rows breaks every file
    // comparison.
    static const char* const kWrittenOrder[][2] = {
        {"Command", ""},      {"Delay1", "0"},      {"Delay2", "0"},      {"Delay3", "0"},
        {"Delay4", "0"},      {"Email", ""},        {"Enable1", "False"}, {"Enable2", "False"},
        {"Enable3", "False"}, {"Enable4", "False"}, {"EventID", "0"},     {"IP", ""},
        {"MaskImg", "0"},     {"Message1", ""},     {"Message2", ""},     {"Message3", ""},
        {"Params", ""},       {"Subject", ""},      {"TimeOut", "0"},     {"UIN", ""}};
    std::string text = "<Events>";
    // Every property is written, including the defaulted ones, and each element ends in CRLF. For
    // example, ItemText({{"EventID", "1"}}) gives
    // "<Events><Command></Command>\r\n<Delay1>0</Delay1>\r\n..." with 1 only in EventID.
    for (const auto& [name, byDefault] : kWrittenOrder) {
        auto value = values.find(name);
        text += std::string("<") + name + ">" +
                (value == values.end() ? byDefault : value->second) + "</" + name + ">\r\n";
    }
    return text + "</Events>\r\n";
}

// The file after a save: the first event, made when the tab showed it, and event 10.
std::string EventsFile(const Properties& event10) {
    // The caller's map may leave out EventID. It is forced to 10 here, so each case lists only
    // what its page changes.
    Properties saved = event10;
    saved["EventID"] = "10";
    return std::string("<?xml version = \"1.0\"?><Events-list>") + ItemText({{"EventID", "1"}}) +
           ItemText(saved) + "</Events-list>";
}

// One parameter of the suite. `page` is the index given to pgEvents, btSaveClick and
// btCancelClick, and page + 1 is the suffix of the page's btSave, btCancel and chEnable object
// names.
struct PageCase {
    const char* name;
    int page;
    // Changes the page's fields.
    void (*edit)(EventsTab&);
    // The properties of event 10 that the save stores (the others stay at their defaults).
    Properties saved;
};

// Failures name the case rather than its bytes.
void PrintTo(const PageCase& c, std::ostream* os) {
    *os << c.name;
}

// MaskImg in each expected file is 1 << page: 1, 2, 4 and 8 for the four pages. Characters such as
// @, the parentheses and * appear in the file as XML hexadecimal character references.
const PageCase kPages[] = {
    {"Mail",
     0,
     [](EventsTab& tab) {
         tab.chEnable1->setChecked(true);
         tab.spDelay1->setValue(5);
         tab.edEmails->setText("ops@example.org; boss@example.org");
         tab.edSubject->setText("Mains failed");
         tab.meEmail->setPlainText("On battery");
     },
     {{"Enable1", "True"},
      {"Delay1", "5"},
      {"Email", "ops&#x40;example.org; boss&#x40;example.org"},
      {"Subject", "Mains failed"},
      {"Message1", "On battery"},
      {"MaskImg", "1"}}},
    // The message is left as shown: the event's name.
    {"InstantMessage",
     1,
     [](EventsTab& tab) {
         tab.chEnable2->setChecked(true);
         tab.spDelay2->setValue(300);
         tab.edUIN->setText("123456789");
     },
     {{"Enable2", "True"},
      {"Delay2", "300"},
      {"UIN", "123456789"},
      {"Message2", "Utility Fail&#x28;Immediate&#x29;"},
      {"MaskImg", "2"}}},
    {"TerminalMessage",
     2,
     [](EventsTab& tab) {
         tab.chEnable3->setChecked(true);
         tab.edIPAddress->setText("*");
         tab.meBroadcast->setPlainText("Mains lost, save your work");
     },
     {{"Enable3", "True"},
      {"IP", "&#x2A;"},
      {"Message3", "Mains lost, save your work"},
      {"MaskImg", "4"}}},
    {"Program",
     3,
     [](EventsTab& tab) {
         tab.chEnable4->setChecked(true);
         tab.spDelay4->setValue(30);
         tab.edCommandLine->setText("/usr/local/bin/alert");
         tab.edParameters->setText("-v now");
         tab.spExecTimeout->setValue(15);
     },
     {{"Enable4", "True"},
      {"Delay4", "30"},
      {"Command", "/usr/local/bin/alert"},
      {"Params", "-v now"},
      {"TimeOut", "15"},
      {"MaskImg", "8"}}},
};

class EventsTabPagesTest : public test::RelayingManagerTest,
                           public ::testing::WithParamInterface<PageCase> {
  protected:
    // Takes the command the manager posted to the board for the service. An empty optional means
    // no command was waiting.
    std::optional<std::pair<std::string, std::string>> CommandPost() {
        return TakePost(board, kCommandPointer);
    }
};

TEST_P(EventsTabPagesTest, EditCancelEditSave) {
    const PageCase& c = GetParam();
    // Arguments() comes from the relaying fixture. `window` and `tab` are references into this
    // manager, so they must not outlive it.
    ManagerApp manager(Arguments());
    const MainWindow& window = manager.Window();
    EventsTab& tab = *window.tb4;
    // Making the tab current is what shows it, and showing fills GridEvents before a row is
    // chosen.
    window.pgAdv->setCurrentWidget(&tab);
    tab.pgEvents->setCurrentIndex(c.page);
    // Rows follow event IDs from 1, so row 9 is event 10.
    tab.GridEvents->setCurrentItem(tab.GridEvents->topLevelItem(9));
    ASSERT_EQ(tab.SelectedEventId(), 10);
    const std::string file = home.File("Events.xml");
    // Object names number the pages from 1, so page 0 finds btSave1.
    const QPushButton* save = tab.findChild<QPushButton*>(QString("btSave%1").arg(c.page + 1));
    const QPushButton* cancel = tab.findChild<QPushButton*>(QString("btCancel%1").arg(c.page + 1));
    const QCheckBox* enable = tab.findChild<QCheckBox*>(QString("chEnable%1").arg(c.page + 1));
    // Ends the case before any dereference if one of the names was not found.
    ASSERT_TRUE(save && cancel && enable);

    // The edit alone enables Save and Cancel. It also locks GridEvents, so another event cannot be
    // chosen over unsaved fields.
    c.edit(tab);
    EXPECT_TRUE(save->isEnabled());
    EXPECT_TRUE(cancel->isEnabled());
    EXPECT_FALSE(tab.GridEvents->isEnabled()) << "the list is locked while the page is unsaved";
    // Cancel restores the page from the event it shows. The box ticked by the edit is clear again,
    // and nothing reaches the file or the board.
    tab.btCancelClick(c.page);
    EXPECT_FALSE(enable->isChecked());
    EXPECT_FALSE(save->isEnabled());
    EXPECT_FALSE(cancel->isEnabled());
    EXPECT_TRUE(tab.GridEvents->isEnabled());
    EXPECT_EQ(test::ReadFile(file), "") << "a cancelled page writes nothing";
    EXPECT_FALSE(CommandPost());

    c.edit(tab);
    // The save writes the whole list: event 1 with its defaults and event 10 with the page's
    // values. It then posts LoadEvents so the service reads the new file.
    tab.btSaveClick(c.page);
    EXPECT_EQ(test::ReadFile(file), EventsFile(c.saved));
    EXPECT_EQ(CommandPost(), std::make_pair(std::string("LoadEvents"), std::string("True")));
    EXPECT_FALSE(save->isEnabled());
    EXPECT_TRUE(tab.GridEvents->isEnabled());
    // The row's icon takes the saved page's bit, for example 8 for the Program page at index 3.
    EXPECT_EQ(tab.GridEvents->topLevelItem(9)->data(0, EventsTab::kIconRole), 1 << c.page);

    // Cancel now goes back to what was saved.
    const_cast<QCheckBox*>(enable)->setChecked(false);
    // Cancel reads the saved event back and re-ticks the box, leaving the file as the save wrote
    // it.
    tab.btCancelClick(c.page);
    EXPECT_TRUE(enable->isChecked());
    EXPECT_EQ(test::ReadFile(file), EventsFile(c.saved));
}

// Test names come from each case's `name`, giving
// EachPage/EventsTabPagesTest.EditCancelEditSave/Mail and so on.
INSTANTIATE_TEST_SUITE_P(EachPage, EventsTabPagesTest, ::testing::ValuesIn(kPages),
                         [](const auto& param) { return std::string(param.param.name); });

using EventsTabInManagerTest = test::BoardTest;

// The settings load fills the account editors; the chosen language names the tab's controls
// and its events.
TEST_F(EventsTabInManagerTest, StartsWithTheStoredAccountsInTheChosenLanguage) {
    // The German language file is placed in the home beside the settings. With language 1031
    // stored, the tab's texts checked below come from this file.
    test::WriteFile(home.File("German.lng"),
                    test::ReadFile(test::SourcePath("resources/languages/German.lng")));
    ASSERT_EQ(SettingsStore(PathsForHome(home.Path())).Update([](SettingsDocument& settings) {
        settings.SetString(setting::kSmtpHost, "mail.example.org");
        // The password is stored encrypted; the editor is expected to show it decrypted.
        settings.SetString(setting::kSmtpPassword, EncryptPassword("s3cret"));
        // The stored 5 and 3 are combo box indexes, read back below as currentIndex.
        settings.SetDword(setting::kSmtpAuth, 5);
        settings.SetString(setting::kIcqUin, "111222333");
        settings.SetDword(setting::kProxyType, 3);
        settings.SetDword(setting::kLanguage, 1031);
    }),
              "");
    // Only the home is set; every other argument keeps its default.
    ManagerArguments arguments;
    arguments.home = home.Path();
    ManagerApp manager(arguments);
    EventsTab& tab = *manager.Window().tb4;
    EXPECT_EQ(tab.edSMTPHost->text(), "mail.example.org");
    EXPECT_EQ(tab.edSMTPPassword->text(), "s3cret");
    EXPECT_EQ(tab.cbSMTPAuthlog->currentIndex(), 5);
    EXPECT_EQ(tab.edICQUIN->text(), "111222333");
    EXPECT_EQ(tab.cbICQProxyType->currentIndex(), 3);
    EXPECT_EQ(tab.edICQPort->text(), "5190") << "a value not stored keeps the field's";
    // Values filled in from the settings are not edits, so both account Save buttons start
    // disabled.
    EXPECT_FALSE(tab.btSaveSMTP->isEnabled());
    EXPECT_FALSE(tab.btSaveICQ->isEnabled());

    EXPECT_EQ(tab.btSave1->text(), "Speichern");
    manager.Window().pgAdv->setCurrentWidget(&tab);
    // Row 4 is event 5, whose default name is "Shutdown Active".
    EXPECT_EQ(tab.GridEvents->topLevelItem(4)->text(1), "Herunterfahren läuft");
}

}  // namespace
}  // namespace qv
