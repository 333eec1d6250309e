/*
 * Checks the manager window's translations against the language files in the resources directory.
 * The fixture scans that directory into a LanguageTexts and builds a MainWindow over it, so every
 * test reads the same texts the window translates from. A test switches language in one of two
 * ways. ApplyLanguage translates without reporting a choice. Triggering a language menu item also
 * hands its identifier to the callback set by SetLanguageChosen. Identifier 1031 is the language
 * whose menu item reads Deutsch, and 1049 the one whose item reads Русский.
 */
#include "manager/events_tab.h"
#include "manager/main_window.h"
#include "manager/task_dialog.h"

#include "manager/about_box.h"
#include "manager/control_texts.h"
#include "manager/history_tab.h"
#include "manager/link_label.h"
#include "manager/main_tab.h"
#include "manager/nut_server_dialog.h"
#include "manager/scheduler_tab.h"
#include "manager/settings_tab.h"
#include "manager/simple_face.h"
#include "manager/status_lamp.h"
#include "shared/language_constants.h"
#include "support/process.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <filesystem>
#include "manager/qstring_printer.h"

namespace qv {
namespace {

// The window over the language files shipped with the program.
class ManagerLanguageTest : public ::testing::Test {
  protected:
    // Scan gets the directory that holds German.lng, not the file itself, so every language file
    // beside it is read. Whatever Scan reports as wrong is kept in problems for the first test.
    ManagerLanguageTest() {
        problems =
            texts.Scan(std::filesystem::path(test::SourcePath("resources/languages/German.lng"))
                           .parent_path()
                           .string());
        // The window is built after the scan, so its language menu can list the files the scan
        // found.
        window = std::make_unique<MainWindow>(texts);
    }
    // Language menu items are named M followed by the language identifier, for example M1031.
    QAction* MenuItem(const char* name) { return window->findChild<QAction*>(name); }

    LanguageTexts texts;
    std::vector<std::string> problems;
    std::unique_ptr<MainWindow> window;
};

TEST_F(ManagerLanguageTest, TheShippedGermanFileHasEveryText) {
    // gtest streams the message only when the expectation fails, so front() is read only when
    // problems holds at least one entry.
    EXPECT_TRUE(problems.empty()) << problems.front();
    texts.Select(1031);
    EXPECT_EQ(texts.SelectedId(), 1031);
    // A text equal to its English form counts as untranslated. The constant's name or the event
    // number tells which one failed.
    for (const LanguageConstant& constant : ManagerConstants())
        EXPECT_NE(texts.Constant(constant.name), constant.english) << constant.name;
    for (int event = kFirstEventId; event <= kLastEventId; ++event)
        EXPECT_NE(texts.Text(event), EnglishEventText(event)) << event;
}

TEST_F(ManagerLanguageTest, TheHistoryTabAndTheAboutBoxSpeakTheChosenLanguage) {
    window->ApplyLanguage(1031);
    EXPECT_EQ(window->tb5->chSaveEvents->text(), "Ereignisverlauf speichern");
    EXPECT_EQ(window->tb5->btSaveEH->text(), "Speichern");
    // The link callback does nothing, so no link is opened during the test. The box takes its
    // texts from the language already applied to the window.
    AboutBox box({"2.1.0.17", "", "https://quorvane.example/", "support@quorvane.example"}, texts,
                 [](const QUrl&) {});
    EXPECT_EQ(box.windowTitle(), "Über");
    EXPECT_EQ(box.Comments->text(), "Quorvane Manager  2.1.0.17");
    EXPECT_EQ(box.SupportLabel->text(), "Support: support@quorvane.example");
    EXPECT_EQ(box.SupportLabel->toolTip(), "E-Mail an den Support senden");

    // Switching back shows that the English texts come back, not only that the German ones were
    // set.
    window->ApplyLanguage(kEnglishLanguageId);
    EXPECT_EQ(window->tb5->chSaveEvents->text(), "Save Events History");
}

TEST_F(ManagerLanguageTest, TheMenuOffersEveryLanguageEnglishFirst) {
    QStringList items;
    for (QAction* item : window->LanguageMenu->actions())
        items << item->objectName() + " " + item->text();
    // English comes first, followed by the two shipped files, and each item shows its language's
    // own name.
    EXPECT_EQ(items, (QStringList{"M1033 English", "M1031 Deutsch", "M1049 Русский"}));
    // Before any language is applied, the English item is the checked one.
    EXPECT_TRUE(MenuItem("M1033")->isChecked());
}

TEST_F(ManagerLanguageTest, ChoosingALanguageTranslatesAndKeepsThePowerOffMode) {
    std::vector<int> saved;
    // Each identifier handed to the callback is recorded. This lets the test tell a menu choice,
    // which reports, from ApplyLanguage, which does not.
    window->SetLanguageChosen([&](int id) { saved.push_back(id); });
    // Both mode lists are set to index 2 before the switch, so a reset to the first item during
    // retranslation would show.
    window->tb1->cbShutdownMode->setCurrentIndex(2);
    window->tabSimple->cbShutdownMode1->setCurrentIndex(2);
    MenuItem("M1031")->trigger();
    EXPECT_EQ(saved, std::vector<int>{1031});
    EXPECT_TRUE(MenuItem("M1031")->isChecked());
    EXPECT_FALSE(MenuItem("M1033")->isChecked());
    // The window starts in the simple face, so its title names the simple interface.
    EXPECT_EQ(window->windowTitle(), "Quorvane Manager (Einfache Oberfläche)");
    EXPECT_EQ(window->tabSimple->btTest1->text(), "Batterie-Entladetest");
    EXPECT_EQ(window->tabSimple->btFindPort->toolTip(), "USV-Port automatisch suchen");
    EXPECT_EQ(window->pgAdv->tabText(0), "Übersicht");
    EXPECT_EQ(window->tb1->Lamp(5)->Caption(), "Test läuft");
    EXPECT_EQ(window->AExit->text(), "Beenden");
    // The mode lists speak the language and keep their choice.
    EXPECT_EQ(window->tb1->cbShutdownMode->currentIndex(), 2);
    EXPECT_EQ(window->tabSimple->cbShutdownMode1->currentIndex(), 2);
    // The list's items are translated while the chosen index stays at 2.
    EXPECT_EQ(window->tb1->cbShutdownMode->itemText(0), "Ausschalten");

    MenuItem("M1033")->trigger();
    EXPECT_EQ(saved, (std::vector<int>{1031, 1033}));
    EXPECT_EQ(window->windowTitle(), "Quorvane Manager (Simple Interface)");
    EXPECT_EQ(window->tabSimple->btTest1->text(), "Battery discharge test");
    EXPECT_EQ(window->tabSimple->btFindPort->toolTip(), "Auto Search UPS Port");
    EXPECT_EQ(window->pgAdv->tabText(0), "Main");
    EXPECT_EQ(window->tb1->Lamp(5)->Caption(), "Test in Progress");
    EXPECT_EQ(window->tb1->cbShutdownMode->currentIndex(), 2);
}

TEST_F(ManagerLanguageTest, TheRememberedLanguageIsAppliedWithoutSaving) {
    std::vector<int> saved;
    window->SetLanguageChosen([&](int id) { saved.push_back(id); });
    // The advanced face is shown first, so the titles checked next are the advanced ones.
    window->ShowAdvancedFace();
    window->ApplyLanguage(1049);
    EXPECT_TRUE(MenuItem("M1049")->isChecked());
    EXPECT_EQ(window->windowTitle(), "Quorvane Manager (расширенный интерфейс)");
    // Applying a remembered language must not report it as a new choice.
    EXPECT_TRUE(saved.empty());
    // An identifier without a file is English.
    window->ApplyLanguage(1036);
    // No file is shipped for 1036, so the English item becomes checked and the title falls back to
    // English.
    EXPECT_TRUE(MenuItem("M1033")->isChecked());
    EXPECT_EQ(window->windowTitle(), "Quorvane Manager (Advanced Interface)");
}

TEST_F(ManagerLanguageTest, TheSettingsTabSpeaksEachShippedLanguage) {
    struct Case {
        int language;
        QString link, server, legend, ups;
    };
    const Case cases[] = {
        {1031, "USV-Verbindung", "Als USV-Server ausführen", "Herunterfahren", "USV"},
        {1049, "Связь с ИБП", "Сервер ИБП", "Выключение", "ИБП"},
        {kEnglishLanguageId, "UPS Link", "Run As UPS Server", "System Shutdown", "UPS"},
    };
    // SCOPED_TRACE tags each failure with the language identifier of the case being run.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        window->ApplyLanguage(c.language);
        QGroupBox* link = window->tb2->findChild<QGroupBox*>("PLink");
        QCheckBox* server = window->tb2->findChild<QCheckBox*>("chRunAsServer");
        QLabel* legend = window->tb2->findChild<QLabel*>("LLegendSystemShutdown");
        QLabel* ups = window->tb2->findChild<QLabel*>("LUPS");
        // The controls are found by object name. The assertion ends this case before a null
        // pointer could be read.
        ASSERT_TRUE(link && server && legend && ups);
        EXPECT_EQ(link->title(), c.link);
        EXPECT_EQ(server->text(), c.server);
        EXPECT_EQ(legend->text(), c.legend);
        EXPECT_EQ(ups->text(), c.ups);
        // A label placed by hand is widened to its translation.
        for (const char* name : {"LClients", "LNotification", "LLegendSystemShutdown"}) {
            QLabel* label = window->tb2->findChild<QLabel*>(name);
            ASSERT_TRUE(label) << name;
            // A size hint wider than the label would mean the translation is cut off.
            EXPECT_LE(label->sizeHint().width(), label->width()) << name;
        }
    }
}

TEST_F(ManagerLanguageTest, TheNetworkUpsToolsButtonAndDialogSpeakEachShippedLanguage) {
    struct Case {
        int language;
        QString serve, logoutWait, cancel;
    };
    const Case cases[] = {
        {1031, "Die USV für Clients von Network UPS Tools bereitstellen",
         "Warten auf Abmeldung (s)", "Abbrechen"},
        {1049, "Предоставлять ИБП клиентам Network UPS Tools", "Ожидание выхода (сек)", "Отмена"},
        {kEnglishLanguageId, "Serve the UPS to Network UPS Tools clients", "Logout Wait (sec)",
         "Cancel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        window->ApplyLanguage(c.language);
        QPushButton* button = window->tb2->btNutServer;
        EXPECT_LE(button->sizeHint().width(), button->width());
        // A fresh dialog is translated by TranslateControls from the texts the window last
        // applied. Its title stays the same in every language.
        NutServerDialog dialog;
        TranslateControls(dialog, texts);
        EXPECT_EQ(dialog.windowTitle(), "Network UPS Tools");
        EXPECT_EQ(dialog.chNutServer->text(), c.serve);
        EXPECT_EQ(dialog.findChild<QLabel*>("LNutLogoutWait")->text(), c.logoutWait);
        EXPECT_EQ(dialog.btNutCancel->text(), c.cancel);
    }
}

TEST_F(ManagerLanguageTest, TheSchedulerTabSpeaksEachShippedLanguage) {
    struct Case {
        int language;
        QString tab, newTask, toCome, passed;
    };
    const Case cases[] = {
        {1031, "Zeitplan", "Neue Aufgabe", "Anstehende Aufgaben", "Vergangene Aufgaben"},
        {1049, "Планировщик", "Новое задание", "Предстоящие задания", "Прошедшие задания"},
        {kEnglishLanguageId, "Scheduler", "New Task", "Tasks to come", "Tasks passed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        window->ApplyLanguage(c.language);
        // Tab 2 of the advanced pages is the scheduler tab.
        EXPECT_EQ(window->pgAdv->tabText(2), c.tab);
        EXPECT_EQ(window->tb3->ANewTask->text(), c.newTask);
        QLabel* toCome = window->tb3->findChild<QLabel*>("LTasksToCome");
        QLabel* passed = window->tb3->findChild<QLabel*>("LTasksPassed");
        ASSERT_TRUE(toCome && passed);
        EXPECT_EQ(toCome->text(), c.toCome);
        EXPECT_EQ(passed->text(), c.passed);
        // The captions have room for their text.
        EXPECT_LE(toCome->sizeHint().width(), toCome->width());
        QLabel* hint = window->tb3->findChild<QLabel*>("LCalendarHint");
        ASSERT_TRUE(hint);
        EXPECT_LE(hint->sizeHint().width(), hint->width());
    }
}

}  // namespace
}  // namespace qv
