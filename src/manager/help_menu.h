#pragma once

#include "manager/update_check.h"
#include "manager/url_opener.h"
#include "platform/log_sink.h"
#include "platform/paths.h"
#include "shared/event_texts.h"

#include <functional>
#include <memory>
#include <string>

namespace qv {

class AboutBox;
class MainWindow;

// The window's commands that open something: "Show Log File" and the Help menu's "Home Page",
// "Check for Update", "Email to Support Service" and "About". The addresses are the settings
// "Home Page", "Support Email" and "Update Server", read when the command runs.
class HelpMenu {
  public:
    struct Sources {
        Paths paths;                                  // the settings
        std::function<std::string()> logFile;         // the manager's log ("LogFile")
        std::function<std::string()> upsDescription;  // the UPS's information lines
    };

    HelpMenu(MainWindow& window, const LanguageTexts& texts, LogSink& log, Sources sources,
             UrlOpener open);

    // Shows the about box; modal by default, tests look at it instead.
    void SetAboutShown(std::function<void(AboutBox& box)> show) { m_showAbout = std::move(show); }
    // The update check, whose answers are message boxes over the window.
    UpdateCheck& Updates() { return m_updates; }

    // The commands (AShowLogExecute, AHomeExecute, AEmailSupprotExecute, ACheckUpdateExecute,
    // AABoutExecute).
    void ShowLog();
    void Home();
    void EmailSupport();
    void CheckUpdate();
    void About();

    // The about box with what it tells now, not yet shown.
    std::unique_ptr<AboutBox> NewAboutBox();

  private:
    struct Addresses {
        QString homePage;
        QString supportEmail;
        QString updateServer;
    };
    // The three settings, their defaults where they are missing or unreadable (logged).
    Addresses ReadAddresses();

    MainWindow& m_window;
    const LanguageTexts& m_texts;
    LogSink& m_log;
    Sources m_sources;
    UrlOpener m_open;
    UpdateCheck m_updates;
    std::function<void(AboutBox&)> m_showAbout;
};

}  // namespace qv
