/*
 * Connects the window's Show Log and Help actions to HelpMenu's commands and carries them out.
 * Each command but ShowLog reads the home page, support email and update server from the settings
 * when it runs, and logs any problems with them. Opening goes through the UrlOpener and updates go
 * through UpdateCheck, whose answers are modal boxes over the window.
 */
#include "manager/help_menu.h"

#include "manager/about_box.h"
#include "manager/main_window.h"
#include "manager/support_links.h"
#include "shared/program_version.h"
#include "shared/setting_names.h"
#include "shared/settings_store.h"

#include <QAction>
#include "manager/plain_text.h"

#include <QMessageBox>

namespace qv {

namespace {

constexpr const char* kBoxTitle = "Quorvane Manager";

// The update check's answers as message boxes over the window.
UpdateCheck::Answers MessageBoxes(QWidget* window) {
    // The three callbacks, in this order, show a critical box, an information box and a question
    // whose answer AskPlain returns.
    return {[window](const QString& text) {
                PlainMessageBox(QMessageBox::Critical, kBoxTitle, text, QMessageBox::Ok, window)
                    ->exec();
            },
            [window](const QString& text) {
                PlainMessageBox(QMessageBox::Information, kBoxTitle, text, QMessageBox::Ok, window)
                    ->exec();
            },
            [window](const QString& text) { return AskPlain(window, kBoxTitle, text); }};
}

}  // namespace

HelpMenu::HelpMenu(MainWindow& window, const LanguageTexts& texts, LogSink& log, Sources sources,
                   UrlOpener open)
    : m_window(window),
      m_texts(texts),
      m_log(log),
      m_sources(std::move(sources)),
      m_open(std::move(open)),
      m_updates(texts, m_open, MessageBoxes(&window)),
      m_showAbout([](AboutBox& box) { box.exec(); }) {
    QObject::connect(window.AShowLog, &QAction::triggered, &window, [this] { ShowLog(); });
    QObject::connect(window.AHome, &QAction::triggered, &window, [this] { Home(); });
    QObject::connect(window.AEmailSupprot, &QAction::triggered, &window,
                     [this] { EmailSupport(); });
    QObject::connect(window.ACheckUpdate, &QAction::triggered, &window, [this] { CheckUpdate(); });
    QObject::connect(window.AABout, &QAction::triggered, &window, [this] { About(); });
}

HelpMenu::Addresses HelpMenu::ReadAddresses() {
    std::vector<std::string> problems;
    SettingsReader settings = SettingsStore(m_sources.paths).Read(problems);
    auto read = [&](std::string_view name) {
        // The default is read first so that a missing or unreadable value still leaves text; this
        // dereference needs a default text for each of the three settings.
        std::string text = *DefaultText(KnownSetting(name), m_sources.paths, "");
        try {
            text = settings.String(name).value_or(text);
        } catch (const std::exception& error) {
            problems.push_back(error.what());
        }
        return QString::fromStdString(text);
    };
    Addresses addresses{read(setting::kHomePage), read(setting::kSupportEmail),
                        read(setting::kUpdateServer)};
    // Problems from opening the store and from each read are logged only after all three values
    // are read.
    for (const std::string& problem : problems)
        m_log.Error(problem);
    return addresses;
}

void HelpMenu::ShowLog() {
    OpenExistingFile(m_open, QString::fromStdString(m_sources.logFile()));
}

void HelpMenu::Home() {
    m_open(WebAddress(ReadAddresses().homePage));
}

void HelpMenu::EmailSupport() {
    m_open(SupportMail(ReadAddresses().supportEmail, kMenuMailSubject, kProgramVersion));
}

void HelpMenu::CheckUpdate() {
    m_updates.Start(ReadAddresses().updateServer, std::string(kProgramVersion));
}

void HelpMenu::About() {
    // The box lives only for this call: m_showAbout runs it and the unique_ptr deletes it on
    // return.
    m_showAbout(*NewAboutBox());
}

std::unique_ptr<AboutBox> HelpMenu::NewAboutBox() {
    Addresses addresses = ReadAddresses();
    return std::make_unique<AboutBox>(
        AboutContent{std::string(kProgramVersion), m_sources.upsDescription(), addresses.homePage,
                     addresses.supportEmail},
        m_texts, m_open, &m_window);
}

}  // namespace qv
