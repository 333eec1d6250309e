/*
 * Tests the manager's main window, built over the built-in English texts with no language files.
 * The checks cover its fixed size and flags, the captions, states and hints of named controls, bar
 * ranges, list contents, menus, and switching between the simple and advanced faces.
 * MainWindowLifeTest adds a tray and records exit questions, balloons and real closes, to test
 * hiding, exiting and the end of the session. MainWindowDisplayTest joins a ShutdownSequence and a
 * StatusDisplay to the window: a status reply fed to the display, followed by Render, must show up
 * on bars, lamps, labels and the caption.
 */
#include "manager/main_window.h"

#include "manager/battery_icons.h"
#include "manager/control_texts.h"
#include "manager/level_bar.h"
#include "manager/main_tab.h"
#include "manager/simple_face.h"
#include "manager/status_display.h"
#include "manager/status_lamp.h"
#include "support/recording_sinks.h"
#include "support/shutdown_fakes.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include "manager/qstring_printer.h"

namespace qv {
namespace {

class MainWindowTest : public ::testing::Test {
  protected:
    // Finds a widget by object name anywhere below the window. A missing one records a non-fatal
    // failure naming it and returns null, so any caller that dereferences the result puts an
    // ASSERT_NE first.
    template <typename T>
    T* Child(const char* name) {
        T* child = window.findChild<T*>(name);
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    // Separators become "-", so a menu's layout as well as its captions can be compared as one
    // list.
    QStringList MenuTexts(QMenu* menu) {
        QStringList captions;
        for (QAction* action : menu->actions())
            captions << (action->isSeparator() ? "-" : action->text());
        return captions;
    }

    // Declared before window because members are initialised in declaration order, and the window
    // is built from these texts.
    LanguageTexts texts;
    MainWindow window{texts};
};

TEST_F(MainWindowTest, TheWindowOpensOnTheSimpleFaceWithItsCaption) {
    EXPECT_EQ(window.centralWidget()->size(), QSize(729, 512));
    EXPECT_EQ(window.minimumSize(), window.maximumSize());  // fixed
    Qt::WindowFlags flags = window.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    // Page 0 of pcMain is the simple face; the face-switching test shows that page 1 is the
    // advanced face, which holds the pgAdv tabs.
    EXPECT_EQ(window.pcMain->currentIndex(), 0);
    EXPECT_EQ(window.windowTitle(), "Quorvane Manager (Simple Interface)");
    EXPECT_TRUE(window.ASimpleInterface->isChecked());
    QStringList tabs;
    for (int i = 0; i < window.pgAdv->count(); ++i)
        tabs << window.pgAdv->tabText(i);
    EXPECT_EQ(tabs, (QStringList{"Main", "Settings", "Scheduler", "Events", "History"}));
}

TEST_F(MainWindowTest, ControlsHaveTheirCaptionsStatesAndHints) {
    // One row per named control. The shown field is compared with isHidden, not isVisible: this
    // fixture never shows the window, so isVisible would be false for every control.
    struct Case {
        const char* name;
        const char* text;
        bool shown;
        bool enabled;
        const char* hint;
    };
    // ControlCaption takes any widget, so one loop covers labels, buttons, check boxes and combo
    // boxes; an empty hint means no tooltip.
    const Case cases[] = {
        {"btFindPort", "...", true, true, "Auto Search UPS Port"},
        {"btTest1", "Battery discharge test", true, true, ""},
        {"chAutoRun", "Auto Run", true, true, ""},
        {"chAsService", "Run as System Service", true, false, ""},
        {"chRunMinimize", "Run Minimize", true, true, ""},
        {"LLCountdown", "Shutdown Windows after, sec:", false, true, ""},
        {"LCountdown", "", false, true, ""},
        {"btTest2", "Battery discharge test", true, true, ""},
        {"btShutdown", "Shutdown UPS", true, true, ""},
        {"btCancel", "Cancel Shutdown", true, false, ""},
        {"LLoad", "Ouput Load", false, true, ""},
        {"LLCountdown1", "Shutdown Windows after, sec:", false, true, ""},
        {"LCountdown1", "", false, true, ""},
        {"cbLastError", "", true, true, "Show History"},
        {"cbLastError1", "", true, true, "Show History"},
    };
    for (const Case& c : cases) {
        // Adds the control's name to every failure reported in this pass of the loop.
        SCOPED_TRACE(c.name);
        QWidget* control = Child<QWidget>(c.name);
        // Ends the whole test at the first missing control, because the lines below dereference
        // it.
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(ControlCaption(*control), c.text);
        EXPECT_EQ(!control->isHidden(), c.shown);
        EXPECT_EQ(control->isEnabled(), c.enabled);
        EXPECT_EQ(control->toolTip(), c.hint);
    }
}

TEST_F(MainWindowTest, BarsHaveTheirRangesAndOverloads) {
    struct Case {
        const char* name;
        double minimum, maximum, overload;
    };
    // Each measured value has a bar on each face, for example pbIU and pgUInput; the display test
    // shows both bars of a pair taking the same value.
    const Case cases[] = {
        {"pbIU", 0, 280, 240},  {"pgBattary", 10, 12.5, 12}, {"pbOU", 0, 280, 240},
        {"pbBU", 10, 12.5, 12}, {"pgUInput", 0, 280, 240},   {"pgUOutput", 0, 280, 240},
        {"pbLoad", 0, 100, 75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LevelBar* bar = Child<LevelBar>(c.name);
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->Minimum(), c.minimum);
        EXPECT_EQ(bar->Maximum(), c.maximum);
        EXPECT_EQ(bar->Overload(), c.overload);
        // No status has been rendered yet, so every bar still sits at its minimum.
        EXPECT_EQ(bar->Position(), c.minimum);
    }
    // The load bar starts hidden; the display test shows it appearing for a reply with load 037
    // and hiding again for 000.
    EXPECT_TRUE(Child<LevelBar>("pbLoad")->isHidden());
}

TEST_F(MainWindowTest, EditorsAndListsStartWithTheirValues) {
    QSpinBox* timeout = Child<QSpinBox>("spTimeOut");
    EXPECT_EQ(timeout->minimum(), 1);
    EXPECT_EQ(timeout->maximum(), 60);
    // The timeout starts at 2, inside its 1..60 range.
    EXPECT_EQ(timeout->value(), 2);
    for (const char* name : {"cbShutdownMode", "cbShutdownMode1"}) {
        QComboBox* modes = Child<QComboBox>(name);
        QStringList items;
        for (int i = 0; i < modes->count(); ++i)
            items << modes->itemText(i);
        EXPECT_EQ(items, (QStringList{"Power Off Mode", "Suspend Mode", "Hibernate Mode"}));
        EXPECT_EQ(modes->currentIndex(), 0);
    }
    // No log line has been added yet, so the last-error list is empty.
    EXPECT_EQ(Child<QComboBox>("cbLastError")->count(), 0);
    struct Lamp {
        const char* name;
        const char* caption;
    };
    // Listed in Lamp index order: Lamp(0) is STAT7 and Lamp(6) is STAT1, so the index runs against
    // the number in the name.
    const Lamp lamps[] = {{"STAT7", "Utility Fail ( Immediate )"},
                          {"STAT6", "Battery Low"},
                          {"STAT5", "AVR Active"},
                          {"STAT4", "UPS Failed"},
                          {"STAT3", "UPS Type is Line-Interactive"},
                          {"STAT2", "Test in Progress"},
                          {"STAT1", "Shutdown Active"}};
    for (size_t i = 0; i < std::size(lamps); ++i) {
        // The lamp returned by index must be the very widget that is found by name.
        EXPECT_EQ(window.tb1->Lamp(static_cast<int>(i)), Child<StatusLamp>(lamps[i].name));
        EXPECT_EQ(window.tb1->Lamp(static_cast<int>(i))->Caption(), lamps[i].caption);
        EXPECT_FALSE(window.tb1->Lamp(static_cast<int>(i))->Lit());
    }
}

TEST_F(MainWindowTest, MenusHoldTheirActions) {
    QStringList menus;
    for (QAction* menu : window.menuBar()->actions())
        menus << menu->text();
    EXPECT_EQ(menus, (QStringList{"&File", "&Interface", "&Language", "&Help"}));
    // Index 2 is the Language menu, which is checked below through LanguageMenu.
    QList<QAction*> top = window.menuBar()->actions();
    EXPECT_EQ(MenuTexts(top[0]->menu()), (QStringList{"Show Log File", "Exit"}));
    EXPECT_EQ(MenuTexts(top[1]->menu()), (QStringList{"Simple Interface", "Advanced Interface"}));
    EXPECT_EQ(MenuTexts(top[3]->menu()), (QStringList{"Home Page", "Check for Update",
                                                      "Email to Support Service", "&About..."}));
    EXPECT_EQ(MenuTexts(window.TrayMenu), (QStringList{"Show Form", "-", "Exit"}));
    // Without language files only the built-in English, checked.
    QList<QAction*> languages = window.LanguageMenu->actions();
    // Asserted so that indexing [0] below cannot run past the end.
    ASSERT_EQ(languages.size(), 1);
    EXPECT_EQ(languages[0]->text(), "English");
    // The action's name is "M" followed by the language ID; the app test finds "M1031" for a file
    // whose ID is 1031.
    EXPECT_EQ(languages[0]->objectName(), "M1033");
    EXPECT_TRUE(languages[0]->isChecked());
}

TEST_F(MainWindowTest, SwitchingFacesSetsPageActionAndCaption) {
    std::vector<bool> chosen;
    // Records each face choice, with true meaning advanced.
    window.SetFaceChosen([&](bool advanced) { chosen.push_back(advanced); });
    // The Events tab is chosen first so the test can show that switching to the advanced face
    // resets it to Main.
    window.ShowTab(MainWindow::Tab::Events);
    window.AInterfaceAdvance->trigger();
    EXPECT_EQ(window.pcMain->currentIndex(), 1);
    EXPECT_EQ(window.pgAdv->currentIndex(), 0);  // always the "Main" tab
    EXPECT_TRUE(window.AInterfaceAdvance->isChecked());
    EXPECT_FALSE(window.ASimpleInterface->isChecked());
    EXPECT_EQ(window.windowTitle(), "Quorvane Manager (Advanced Interface)");
    window.ASimpleInterface->trigger();
    EXPECT_EQ(window.pcMain->currentIndex(), 0);
    EXPECT_EQ(window.windowTitle(), "Quorvane Manager (Simple Interface)");
    // Exactly one callback per trigger, in the order the faces were chosen.
    EXPECT_EQ(chosen, (std::vector<bool>{true, false}));
}

TEST_F(MainWindowTest, LogLinesGoOnTopOfBothLastErrorLists) {
    // Each new line goes on top, so after two calls the later line is item 0 and also the current
    // item of both lists.
    window.AddLastError("16.12.2026 10:00:00 first");
    window.AddLastError("16.12.2026 10:00:01 second");
    for (const char* name : {"cbLastError", "cbLastError1"}) {
        QComboBox* list = Child<QComboBox>(name);
        EXPECT_EQ(list->count(), 2) << name;
        EXPECT_EQ(list->itemText(0), "16.12.2026 10:00:01 second") << name;
        EXPECT_EQ(list->currentText(), "16.12.2026 10:00:01 second") << name;
    }
}

// The window on a desktop with a tray, with its questions, balloons and real close recorded.
class MainWindowLifeTest : public MainWindowTest {
  protected:
    // The tray is made available before ShowForm, so close and exit behave as they do on a desktop
    // with a tray. The question returns answer as it stands at call time, so a test can change
    // answer between triggers.
    MainWindowLifeTest() {
        window.SetTrayAvailable(true);
        window.SetClosed([this] { ++closes; });
        window.SetExitQuestion([this] {
            ++questions;
            return answer;
        });
        window.SetBalloon(
            [this](const QString& title, const QString& text, QSystemTrayIcon::MessageIcon icon) {
                // A warning icon appends " (!)", so the icon is compared along with the text.
                balloons << title + ": " + text + (icon == QSystemTrayIcon::Warning ? " (!)" : "");
            });
        window.ShowForm();
    }
    int questions = 0;
    bool answer = false;
    QStringList balloons;
    int closes = 0;
};

TEST_F(MainWindowLifeTest, ClosingHidesTheWindowAndTellsSoTheFirstTimeOnly) {
    EXPECT_TRUE(window.isVisible());
    // close() returns false because the close is refused: the window hides to the tray instead.
    EXPECT_FALSE(window.close());
    EXPECT_FALSE(window.isVisible());
    window.ToggleFromTray();
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.close());
    // Two closes give only one balloon: the notice is shown the first time only.
    EXPECT_EQ(balloons, QStringList{"Information: Quorvane Manager is still running"});
    EXPECT_FALSE(window.Terminating());
}

TEST_F(MainWindowLifeTest, ExitAsksWhileTheWindowIsVisible) {
    // The answer is false, so the exit is refused and the window stays.
    window.AExit->trigger();
    EXPECT_EQ(questions, 1);
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.Terminating());
    answer = true;
    window.AExit->trigger();
    EXPECT_EQ(questions, 2);
    EXPECT_TRUE(window.Terminating());
    // An accepted exit hides the window and shows no balloon, and the closed callback runs exactly
    // once.
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(balloons.isEmpty());
    EXPECT_EQ(closes, 1);
}

TEST_F(MainWindowLifeTest, ExitFromTheTrayWhileHiddenEndsWithoutAQuestion) {
    // Hidden through the tray, the window exits without a question.
    window.ToggleFromTray();
    EXPECT_FALSE(window.isVisible());
    window.AExit->trigger();
    EXPECT_EQ(questions, 0);
    EXPECT_TRUE(window.Terminating());
}

TEST_F(MainWindowLifeTest, TheEndOfTheSessionClosesWithoutAQuestionShownOrHidden) {
    // Each pass uses a fresh window, so the first pass leaves no state behind, while both passes
    // share the fixture's question counter.
    for (bool shown : {true, false}) {
        MainWindow other(texts);
        other.SetTrayAvailable(true);
        int otherCloses = 0;
        other.SetClosed([&] { ++otherCloses; });
        other.SetExitQuestion([this] {
            ++questions;
            return false;
        });
        if (shown)
            other.ShowForm();
        other.EndSession();
        EXPECT_EQ(questions, 0) << shown;
        EXPECT_TRUE(other.Terminating()) << shown;
        EXPECT_FALSE(other.isVisible()) << shown;
        EXPECT_EQ(otherCloses, 1) << shown;
    }
}

TEST_F(MainWindowLifeTest, WithoutATrayTheWindowStaysAndClosingAsksAsExitDoes) {
    // The tray is switched off after the constructor; a minimized window still counts as visible.
    window.SetTrayAvailable(false);
    window.showMinimized();
    EXPECT_TRUE(window.isVisible());
    window.ShowForm();
    // Without a tray, closing asks the same question that Exit asks, and nothing is hidden.
    EXPECT_FALSE(window.close());
    EXPECT_EQ(questions, 1);
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.Terminating());
    EXPECT_TRUE(balloons.isEmpty());
    answer = true;
    // Once the answer is yes, close() succeeds and the closed callback runs.
    EXPECT_TRUE(window.close());
    EXPECT_EQ(questions, 2);
    EXPECT_TRUE(window.Terminating());
    EXPECT_EQ(closes, 1);
}

TEST_F(MainWindowLifeTest, WhileTerminatingTheTrayMenuIsDisabledUntilTheWindowShowsAgain) {
    window.ToggleFromTray();
    // aboutToShow is emitted by hand, so the menu's update runs without opening a menu.
    window.SetTerminating();
    emit window.TrayMenu->aboutToShow();
    EXPECT_FALSE(window.ASettings->isEnabled());
    EXPECT_FALSE(window.AExit->isEnabled());
    // Showing the window again clears Terminating, and the next update enables the actions again.
    window.ToggleFromTray();
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.Terminating());
    emit window.TrayMenu->aboutToShow();
    EXPECT_TRUE(window.ASettings->isEnabled());
    EXPECT_TRUE(window.AExit->isEnabled());
}

TEST_F(MainWindowLifeTest, ShowFormShowsAHiddenWindowWithItsCaption) {
    window.ToggleFromTray();
    // The face is switched while the window is hidden; ASettings must show the window with that
    // face's caption.
    window.ShowAdvancedFace();
    window.ASettings->trigger();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowTitle(), "Quorvane Manager (Advanced Interface)");
}

// The window over a status display and the shutdown sequence it drives.
class MainWindowDisplayTest : public MainWindowTest {
  protected:
    // Declaration order matters: shutdown holds these fakes and the base fixture's window, and
    // display is built from shutdown and log, so each must exist before the member that uses it.
    test::RecordingEvents events;
    test::RecordingUps ups;
    test::FakeSchedule schedule;
    test::FakePower power;
    test::RecordingLog log{false};
    ShutdownSequence shutdown{{events, ups, schedule, power, log, &window},
                              {ShutdownMark::EveryCountdown, false}};
    StatusDisplay display{shutdown, log};
};

TEST_F(MainWindowDisplayTest, RenderShowsBarsLampsAndTrayImage) {
    shutdown.SetSettings({1, 1, 2, 0});
    // Fields read back below: the first goes to both input bars, the third to both output bars,
    // the fourth to the load bar, and the sixth to both battery bars.
    display.ShowStatusReply("231.0 190.0 228.5 037 50.0 11.0 25.0 10100001");
    window.Render(display);
    EXPECT_EQ(Child<LevelBar>("pbIU")->Position(), 231.0);
    EXPECT_EQ(Child<LevelBar>("pgUInput")->Position(), 231.0);
    EXPECT_EQ(Child<LevelBar>("pbOU")->Position(), 228.5);
    EXPECT_EQ(Child<LevelBar>("pgUOutput")->Position(), 228.5);
    EXPECT_EQ(Child<LevelBar>("pbLoad")->Position(), 37.0);
    EXPECT_FALSE(Child<LevelBar>("pbLoad")->isHidden());
    EXPECT_FALSE(Child<QLabel>("LLoad")->isHidden());
    EXPECT_EQ(Child<LevelBar>("pgBattary")->Position(), 11.0);
    EXPECT_EQ(Child<LevelBar>("pbBU")->Position(), 11.0);
    EXPECT_EQ(window.TrayImage(), 3);
    EXPECT_EQ(window.Tray()->icon().pixmap(32).toImage(), BatteryIcon(3).pixmap(32).toImage());
    EXPECT_EQ(window.Tray()->toolTip(), "Quorvane Manager");
    std::vector<bool> lit;
    for (int i = 0; i < 7; ++i)
        lit.push_back(window.tb1->Lamp(i)->Lit());
    EXPECT_EQ(lit, (std::vector<bool>{true, false, true, false, true, false, false}));

    // A battery value of 26.4 moves the battery bars to a range of 20..25, and a load of 000 hides
    // the load bar and its label again.
    display.ShowStatusReply("26.4 190.0 228.5 000 50.0 26.4 25.0 00001001");
    window.Render(display);
    EXPECT_EQ(Child<LevelBar>("pgBattary")->Maximum(), 25);
    EXPECT_EQ(Child<LevelBar>("pbBU")->Minimum(), 20);
    EXPECT_TRUE(Child<LevelBar>("pbLoad")->isHidden());
}

TEST_F(MainWindowDisplayTest, ACountdownShowsItsSecondsInLabelsAndCaption) {
    shutdown.SetSettings({1, 1, 2, 0});
    // This reply starts a countdown; the seconds label stays empty until the first Tick.
    display.ShowStatusReply("231.0 190.0 228.5 037 50.0 13.0 25.0 10001001");
    window.Render(display);
    EXPECT_TRUE(window.CountdownShown());
    EXPECT_FALSE(Child<QLabel>("LLCountdown")->isHidden());
    EXPECT_EQ(Child<QLabel>("LCountdown")->text(), "");
    // While a countdown runs, Shutdown UPS is disabled and Cancel Shutdown is enabled.
    EXPECT_FALSE(window.tb1->btShutdown->isEnabled());
    EXPECT_TRUE(window.tb1->btCancel->isEnabled());
    shutdown.Tick();  // 239 ticks left: 59 seconds
    EXPECT_EQ(Child<QLabel>("LCountdown")->text(), "59");
    EXPECT_EQ(Child<QLabel>("LCountdown1")->text(), "59");
    EXPECT_EQ(window.windowTitle(), "Shutdown Windows after, sec: 59");
    display.ShowStatusReply("231.0 190.0 228.5 037 50.0 13.0 25.0 00001001");
    window.Render(display);
    // A reply without the countdown flag hides the labels, swaps the buttons back and restores the
    // face's caption.
    EXPECT_FALSE(window.CountdownShown());
    EXPECT_TRUE(Child<QLabel>("LCountdown1")->isHidden());
    EXPECT_TRUE(window.tb1->btShutdown->isEnabled());
    EXPECT_FALSE(window.tb1->btCancel->isEnabled());
    EXPECT_EQ(window.windowTitle(), "Quorvane Manager (Simple Interface)");
}

TEST_F(MainWindowDisplayTest, ShutdownUpsStaysDisabledDuringATest) {
    // This reply differs from the one below in a single character of its last field, and that flag
    // alone keeps Shutdown UPS disabled.
    display.ShowStatusReply("231.0 190.0 228.5 037 50.0 13.0 25.0 00001101");
    window.Render(display);
    EXPECT_FALSE(window.tb1->btShutdown->isEnabled());
    display.ShowStatusReply("231.0 190.0 228.5 037 50.0 13.0 25.0 00001001");
    window.Render(display);
    EXPECT_TRUE(window.tb1->btShutdown->isEnabled());
}

}  // namespace
}  // namespace qv
