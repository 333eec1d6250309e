#pragma once

#include "shared/event_texts.h"
#include "shared/shutdown_sequence.h"

#include <QMainWindow>
#include <QSystemTrayIcon>
#include <functional>
#include <string_view>

class QAction;
class QActionGroup;
class QMenu;
class QStackedWidget;
class QTabWidget;

namespace qv {

class EventsTab;
class HistoryTab;
class MainTab;
class SettingsTab;
class SchedulerTab;
class SimpleFace;
class StatusDisplay;

// The manager's main window: the simple and the advanced face on a page control whose tabs are
// hidden, the menus and their actions, and the caption rule. It shows the status display and
// the countdown; what its buttons and menus do beyond switching faces is wired by the owner.
class MainWindow final : public QMainWindow, public CountdownDisplay {
  public:
    // The advanced face's tabs, in their order.
    enum class Tab { Main, Settings, Scheduler, Events, History };

    explicit MainWindow(LanguageTexts& texts, QWidget* parent = nullptr);

    // "Simple Interface" or "Advanced Interface" chosen: the face, its action and the caption.
    void ShowSimpleFace();
    void ShowAdvancedFace();
    bool AdvancedFace() const;
    void ShowTab(Tab tab);

    // A face chosen in the menu, handed to the owner to be saved.
    void SetFaceChosen(std::function<void(bool advanced)> chosen) {
        m_faceChosen = std::move(chosen);
    }

    // Shows every text in that language (English for one without a file): the language menu's
    // check, the controls, the caption; the power-off mode lists keep their choice.
    void ApplyLanguage(int languageId);
    // The texts of the language in force, for the dialogs the window opens.
    const LanguageTexts& Texts() const { return m_texts; }
    // A language picked in the menu: applied, then handed to the owner to be saved.
    void ChooseLanguage(int languageId);
    void SetLanguageChosen(std::function<void(int languageId)> chosen) {
        m_languageChosen = std::move(chosen);
    }

    // C_Advanced_Interface while the advanced face is chosen, else C_Novice_Interface.
    QString Caption() const;
    // Sets the window's caption by that rule; the window's caption is also its taskbar text.
    void SetCaptionAndTitle();

    // Shows the status display's bars, lamps, tray image and animation.
    void Render(const StatusDisplay& display);
    int TrayImage() const { return m_trayImage; }

    // A line of the manager's log at the top of both "Last Error" lists, selected.
    void AddLastError(const QString& line);

    // Showing and hiding from the tray. "Show Form": the window, its animation and caption.
    void ShowForm();
    // A click on the tray icon: hides a visible window, else clears Terminating and shows it.
    void ToggleFromTray();
    // "Exit": ends at once while Terminating or hidden; otherwise only if the user confirms.
    void Exit();
    // The desktop session or the computer ends: the window closes without the question.
    void EndSession();
    // The program really ends: the window may close.
    void SetTerminating() { m_terminating = true; }
    // Runs once the window has really closed (the program ends).
    void SetClosed(std::function<void()> closed) { m_closed = std::move(closed); }
    bool Terminating() const { return m_terminating; }
    // Asks C_CloseProgram with Yes and No; tests replace the question.
    void SetExitQuestion(std::function<bool()> ask) { m_askExit = std::move(ask); }
    // Shows the tray balloon (title, text, icon) for ten seconds; tests see it here.
    using Balloon = std::function<void(const QString& title, const QString& text,
                                       QSystemTrayIcon::MessageIcon)>;
    void SetBalloon(Balloon balloon) { m_balloon = std::move(balloon); }
    QSystemTrayIcon* Tray() const { return m_tray; }
    // Whether the desktop shows tray icons (asked at creation; tests set it). Without a tray the
    // window is never hidden: closing it asks as "Exit" does, minimising leaves it in the taskbar.
    bool TrayAvailable() const { return m_trayAvailable; }
    void SetTrayAvailable(bool available) { m_trayAvailable = available; }

    void CountdownStarted() override;
    // Each second shown: the labels, the caption and, while the window is hidden, a warning
    // balloon.
    void CountdownTicked(int ticksLeft) override;
    void CountdownStopped() override;
    bool CountdownShown() const { return m_counting; }

    QStackedWidget* pcMain;
    SimpleFace* tabSimple;
    QWidget* tabAdvanceed;
    QTabWidget* pgAdv;
    MainTab* tb1;
    SettingsTab* tb2;
    SchedulerTab* tb3;
    EventsTab* tb4;
    HistoryTab* tb5;

    QAction* AExit;
    QAction* AABout;
    QAction* AInterfaceAdvance;
    QAction* ASimpleInterface;
    QAction* AShowLog;
    QAction* AHome;
    QAction* AEmailSupprot;
    QAction* ACheckUpdate;
    QAction* ASettings;
    QMenu* LanguageMenu;
    QMenu* TrayMenu;

  protected:
    // Closing hides the window unless the program really ends.
    void closeEvent(QCloseEvent* event) override;
    // Minimising sends the window to the tray.
    void changeEvent(QEvent* event) override;

  private:
    void HideToTray();
    QAction* NewAction(const char* name, const char* caption);
    void BuildMenus();
    void BuildLanguageMenu();
    void EnableShutdownButtons();

    LanguageTexts& m_texts;
    QActionGroup* m_faces;
    QActionGroup* m_languages;
    int m_trayImage = 2;
    bool m_counting = false;
    bool m_shutdownUpsAllowed = true;  // no test in progress
    int m_shownSeconds = -1;
    QSystemTrayIcon* m_tray;
    bool m_terminating = false;
    bool m_firstHide = true;
    bool m_trayAvailable;
    std::function<void()> m_closed;
    std::function<bool()> m_askExit;
    std::function<void(int)> m_languageChosen;
    std::function<void(bool)> m_faceChosen;
    Balloon m_balloon;
};

}  // namespace qv
