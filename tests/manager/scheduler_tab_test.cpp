/*
 * Tests SchedulerTab's two modal questions by answering them from inside their own event loop.
 * WhenModalShows queues a zero-delay timer before the blocking call. The timer fires within the
 * modal loop, finds the shown window as the active modal widget and clicks a button on it. A
 * German language file written to a temporary home lets the delete question be checked in two
 * languages.
 */
#include "manager/scheduler_tab.h"

#include "manager/task_dialog.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <functional>
#include "manager/qstring_printer.h"

namespace qv {
namespace {

// Runs `answer` on the modal window once the loop has shown it.
void WhenModalShows(std::function<void(QWidget&)> answer) {
    // The zero-delay shot runs only once an event loop turns, which here is the modal's own. It
    // must be queued before ConfirmDelete or RunTaskDialog, since neither returns until the window
    // is answered.
    QTimer::singleShot(0, [answer = std::move(answer)] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        answer(*modal);
    });
}

TEST(SchedulerTabQuestions, TheDeleteQuestionIsTheLanguageTextWithYesAndNo) {
    test::TempDir home;
    // Language ID 1031 is what the second case selects, so Scan must find this file beside
    // English.
    test::WriteFile(home.File("Deutsch.lng"),
                    "[Language]\nID=1031\nName=Deutsch\n[Constants]\n"
                    "C_Confirm_Delete_SCH=Aufgabe wirklich l\xC3\xB6schen?\n");
    LanguageTexts texts;
    texts.Scan(home.Path());
    SchedulerTab tab(texts);
    struct Case {
        int language;
        QMessageBox::StandardButton answer;
        QString question;
    };
    const Case cases[] = {
        {kEnglishLanguageId, QMessageBox::Yes, "Are you sure, to delete task"},
        {1031, QMessageBox::No, "Aufgabe wirklich l\u00f6schen?"},
    };
    for (const Case& c : cases) {
        texts.Select(c.language);
        QString asked;
        QMessageBox::StandardButtons buttons;
        WhenModalShows([&](QWidget& modal) {
            auto* box = qobject_cast<QMessageBox*>(&modal);
            ASSERT_NE(box, nullptr);
            asked = box->text();
            buttons = box->standardButtons();
            // Clicking the chosen button closes the box. ConfirmDelete returns true only when that
            // button is Yes.
            box->button(c.answer)->click();
        });
        EXPECT_EQ(tab.ConfirmDelete(), c.answer == QMessageBox::Yes);
        EXPECT_EQ(asked, c.question);
        EXPECT_EQ(buttons, QMessageBox::Yes | QMessageBox::No);
    }
}

TEST(SchedulerTabQuestions, TheTaskDialogIsModalAndOkOnlyAfterAChange) {
    LanguageTexts texts;
    SchedulerTab tab(texts);
    auto dialog = tab.NewTaskDialog();
    bool okAtFirst = true;
    WhenModalShows([&](QWidget& modal) {
        auto* shown = dynamic_cast<TaskDialog*>(&modal);
        ASSERT_EQ(shown, dialog.get());
        // OK starts disabled. Clicking server-and-clients counts as a change, which enables OK and
        // leaves Values reporting serverOnly false.
        okAtFirst = shown->btOK->isEnabled();
        shown->chServerAndClients->click();
        shown->btOK->click();
    });
    EXPECT_TRUE(tab.RunTaskDialog(*dialog));
    EXPECT_FALSE(okAtFirst);
    EXPECT_FALSE(dialog->Values().serverOnly);

    // The same dialog object can be run again, and Cancel makes RunTaskDialog return false.
    WhenModalShows([&](QWidget& modal) {
        ASSERT_EQ(&modal, dialog.get());
        dialog->btCancel->click();
    });
    EXPECT_FALSE(tab.RunTaskDialog(*dialog));
}

}  // namespace
}  // namespace qv
