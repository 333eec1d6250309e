// The "History" tab: its controls, the Save and Cancel rules (only the user's changes count),
// the file dialog and "Show File Events History".
#include "manager/history_tab.h"

#include "manager/qstring_printer.h"
#include "manager/user_input.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

namespace qv {
namespace {

// A click on a check box's square, at its left.
void TickWithMouse(QCheckBox* box) {
    // x = 8 lands on the box's indicator rather than its label.
    test::ClickWithMouse(box, QPointF(8, box->height() / 2.0));
}

class HistoryTabTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The load callback records the values shown when it ran and returns `stored`. The save
        // callback collects each saved set.
        tab.SetStore({[this](const EventsHistorySettings& shown) {
                          shownAtLoad = shown;
                          return stored;
                      },
                      [this](const EventsHistorySettings& values) { saved.push_back(values); }});
        tab.SetUrlOpener([this](const QUrl& url) { opened.push_back(url); });
        // A nullopt answer from the file question acts as a cancelled dialog.
        tab.SetFileQuestion([this](const QString& current) {
            askedWith = current;
            return chosenFile;
        });
    }
    bool SaveCancelEnabled() {
        // Save and Cancel must be enabled together. The helper checks that they agree and returns
        // their shared state.
        EXPECT_EQ(tab.btSaveEH->isEnabled(), tab.btCancelEH->isEnabled());
        return tab.btSaveEH->isEnabled();
    }

    HistoryTab tab;
    EventsHistorySettings stored{true, 512, "/var/lib/quorvane/Events.txt"};
    EventsHistorySettings shownAtLoad;
    std::vector<EventsHistorySettings> saved;
    std::vector<QUrl> opened;
    std::optional<QString> chosenFile;
    QString askedWith;
};

TEST_F(HistoryTabTest, TheControlsHaveTheirTextsRangeAndHint) {
    EXPECT_EQ(tab.chSaveEvents->text(), "Save Events History");
    EXPECT_EQ(tab.btShowEvents->text(), "Show File Events History");
    EXPECT_EQ(tab.btSaveEH->text(), "Save");
    EXPECT_EQ(tab.btCancelEH->text(), "Cancel");
    EXPECT_EQ(tab.spSizeEvents->minimum(), 0);
    EXPECT_EQ(tab.spSizeEvents->maximum(), 9999999);
    EXPECT_EQ(tab.spSizeEvents->toolTip(), "Maximum Size File Events History\n0 - Unlimited Size");
    for (const char* label : {"LSizeEvents", "LFileEvents"})
        EXPECT_NE(tab.findChild<QWidget*>(label), nullptr) << label;
    EXPECT_FALSE(SaveCancelEnabled());
}

TEST_F(HistoryTabTest, ValuesFilledInByTheProgramAreNoEdits) {
    // Cancel loads the stored values into the controls. The program set them, not the user, so
    // Save and Cancel stay off.
    tab.Cancel();
    EXPECT_EQ(tab.Shown(), stored);
    EXPECT_FALSE(SaveCancelEnabled());
}

TEST_F(HistoryTabTest, EachChangeByTheUserEnablesSaveAndCancel) {
    struct Case {
        const char* what;
        std::function<void(HistoryTab&)> edit;
        EventsHistorySettings shown;
    } cases[] = {
        {"ticking with the mouse",
         [](HistoryTab& t) { TickWithMouse(t.chSaveEvents); },
         {false, 512, "/var/lib/quorvane/Events.txt"}},
        {"a step of the size",
         [](HistoryTab& t) { test::PressKey(t.spSizeEvents, Qt::Key_Up); },
         {true, 513, "/var/lib/quorvane/Events.txt"}},
        {"typing in the path",
         [](HistoryTab& t) { test::PressKey(t.edFileEvents, Qt::Key_1, "1"); },
         {true, 512, "/var/lib/quorvane/Events.txt1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the stored values with nothing pending.
        tab.Cancel();
        // Moves the cursor to the end, so the typed "1" is appended to the path.
        tab.edFileEvents->end(false);
        ASSERT_FALSE(SaveCancelEnabled());
        c.edit(tab);
        EXPECT_EQ(tab.Shown(), c.shown);
        EXPECT_TRUE(SaveCancelEnabled());
    }
}

TEST_F(HistoryTabTest, SaveHandsTheShownValuesOnAndCancelTakesTheStoredOnesBack) {
    tab.Cancel();
    TickWithMouse(tab.chSaveEvents);
    // Save hands the shown values, with the box now unticked, to the save callback and clears the
    // pending state.
    test::ClickWithMouse(tab.btSaveEH);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0], (EventsHistorySettings{false, 512, "/var/lib/quorvane/Events.txt"}));
    EXPECT_FALSE(SaveCancelEnabled());

    test::PressKey(tab.spSizeEvents, Qt::Key_Down);
    ASSERT_TRUE(SaveCancelEnabled());
    test::ClickWithMouse(tab.btCancelEH);
    // Cancel first passes what was shown, 512 stepped down to 511, to the load callback, then
    // shows the stored values again.
    EXPECT_EQ(shownAtLoad, (EventsHistorySettings{false, 511, "/var/lib/quorvane/Events.txt"}));
    EXPECT_EQ(tab.Shown(), stored);
    EXPECT_FALSE(SaveCancelEnabled());
    EXPECT_EQ(saved.size(), 1u);
}

TEST_F(HistoryTabTest, TheFileDialogStartsAtThePathAndItsChoiceIsAnEdit) {
    tab.Cancel();
    // chosenFile is still empty, so the dialog counts as cancelled. It was asked with the current
    // path.
    test::ClickWithMouse(tab.btFileEvents);
    EXPECT_EQ(askedWith, "/var/lib/quorvane/Events.txt");
    EXPECT_EQ(tab.edFileEvents->text(), "/var/lib/quorvane/Events.txt");
    EXPECT_FALSE(SaveCancelEnabled()) << "a cancelled dialog changes nothing";

    chosenFile = "/srv/history.txt";
    // A chosen file replaces the path and counts as a user edit.
    test::ClickWithMouse(tab.btFileEvents);
    EXPECT_EQ(tab.edFileEvents->text(), "/srv/history.txt");
    EXPECT_TRUE(SaveCancelEnabled());
}

TEST_F(HistoryTabTest, ShowFileEventsHistoryOpensAnExistingFileOnly) {
    test::TempDir dir;
    test::WriteFile(dir.File("Events.txt"), "01.05.2024 12:30:00\tUtility Fail\n");
    // A missing file, a directory and an empty path are each ignored, so none of them is opened.
    for (const std::string& missing : {dir.File("Missing.txt"), dir.Path(), std::string()}) {
        tab.edFileEvents->setText(QString::fromStdString(missing));
        test::ClickWithMouse(tab.btShowEvents);
    }
    EXPECT_TRUE(opened.empty());
    tab.edFileEvents->setText(QString::fromStdString(dir.File("Events.txt")));
    test::ClickWithMouse(tab.btShowEvents);
    EXPECT_EQ(opened, std::vector<QUrl>{
                          QUrl::fromLocalFile(QString::fromStdString(dir.File("Events.txt")))});
}

}  // namespace
}  // namespace qv
