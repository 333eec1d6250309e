#pragma once

#include "shared/event_texts.h"
#include "shared/shutdown_sequence.h"

#include <QMainWindow>
#include <string_view>

class QAction;
class QActionGroup;
class QMenu;
class QStackedWidget;
class QTabWidget;

namespace qv {

class MainTab;
class SimpleFace;
class StatusDisplay;

// The manager's main window: the simple and the advanced face on a page control whose tabs are
// hidden, the menus and their actions, and the caption rule. It shows the status display and
// the countdown; what its buttons and menus do beyond switching faces is wired by the owner.
class MainWindow final : public QMainWindow, public CountdownDisplay {
  public:
    // The advanced face's tabs, in their order.
    enum class Tab { Main, Settings, Scheduler, Events, History };

    explicit MainWindow(const LanguageTexts& texts, QWidget* parent = nullptr);

    // "Simple Interface" or "Advanced Interface" chosen: the face, its action and the caption.
    void ShowSimpleFace();
    void ShowAdvancedFace();
    bool AdvancedFace() const;
    void ShowTab(Tab tab);

    // C_Advanced_Interface while the advanced face is chosen, else C_Novice_Interface.
    QString Caption() const;
    // Sets the window's caption by that rule; the window's caption is also its taskbar text.
    void SetCaptionAndTitle();

    // Shows the status display's bars, lamps, tray image and animation.
    void Render(const StatusDisplay& display);
    int TrayImage() const { return m_trayImage; }

    // A line of the manager's log at the top of both "Last Error" lists, selected.
    void AddLastError(const QString& line);

    void CountdownStarted() override;
    void CountdownTicked(int ticksLeft) override;
    void CountdownStopped() override;
    bool CountdownShown() const { return m_counting; }

    QStackedWidget* pcMain;
    SimpleFace* tabSimple;
    QWidget* tabAdvanceed;
    QTabWidget* pgAdv;
    MainTab* tb1;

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

  private:
    QAction* NewAction(const char* name, const char* caption);
    void BuildMenus();
    void BuildLanguageMenu();
    void EnableShutdownButtons();

    const LanguageTexts& m_texts;
    QActionGroup* m_faces;
    QActionGroup* m_languages;
    int m_trayImage = 2;
    bool m_counting = false;
    bool m_shutdownUpsAllowed = true;  // no test in progress
    int m_shownSeconds = -1;
};

}  // namespace qv
