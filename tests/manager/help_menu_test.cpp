// "Show Log File", the Help menu and the about box: what each opens through the replaced URL
// opener, with the addresses of the settings or their defaults.
#include "manager/help_menu.h"

#include "manager/about_box.h"
#include "manager/link_label.h"
#include "manager/local_http_server.h"
#include "manager/main_window.h"
#include "manager/qstring_printer.h"
#include "manager/user_input.h"
#include "shared/program_version.h"
#include "shared/setting_names.h"
#include "shared/settings_store.h"
#include "support/recording_sinks.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QPushButton>

namespace qv {
namespace {

// The version as a QString, used to build the expected mail subjects and the update server's
// answer.
const QString kVersion = QString::fromUtf8(kProgramVersion.data(), kProgramVersion.size());

class HelpMenuTest : public ::testing::Test {
  protected:
    // Writes one string setting and fails the test if the store reports an error.
    void Store(std::string_view name, const std::string& value) {
        ASSERT_EQ(SettingsStore(paths).Update(
                      [&](SettingsDocument& settings) { settings.SetString(name, value); }),
                  "");
    }
    // The about box as the menu shows it; `look` sees it instead of the user.
    void ShowAbout(const std::function<void(AboutBox&)>& look) {
        bool shown = false;
        // The hook replaces the user's view of the box. `shown` checks that the menu actually
        // reached it.
        help.SetAboutShown([&](AboutBox& box) {
            shown = true;
            look(box);
        });
        window.AABout->trigger();
        EXPECT_TRUE(shown);
    }
    QStringList Opened() const {
        // Uses the encoded form, so spaces appear as %20, just as the opener receives them.
        QStringList urls;
        for (const QUrl& url : opened)
            urls << QString::fromLatin1(url.toEncoded());
        return urls;
    }

    test::TempDir home;
    Paths paths = PathsForHome(home.Path());
    LanguageTexts texts;
    MainWindow window{texts};
    test::RecordingLog log;
    std::string logFile = home.File("QVM.log");
    std::string upsDescription;
    std::vector<QUrl> opened;
    // Built last, after the window, texts, log and paths it refers to. The log path and UPS
    // description are read through lambdas, so tests can change them after construction; the
    // opener records each URL instead of opening it.
    HelpMenu help{
        window, texts, log,
        HelpMenu::Sources{paths, [this] { return logFile; }, [this] { return upsDescription; }},
        [this](const QUrl& url) { opened.push_back(url); }};
};

TEST_F(HelpMenuTest, TheMenuOpensTheHomePageAndTheMailToSupportOfTheDefaults) {
    // With no settings stored, the default home page and support address are used.
    window.AHome->trigger();
    window.AEmailSupprot->trigger();
    EXPECT_EQ(Opened(),
              (QStringList{
                  "https://quorvane.example/",
                  "mailto:support@quorvane.example?subject=About%20QV%20Manager%20" + kVersion}));
    EXPECT_TRUE(log.errors.empty());
}

TEST_F(HelpMenuTest, TheAddressesComeFromTheSettingsWhenTheCommandRuns) {
    Store(setting::kHomePage, "www.quorvane.example/ups");
    Store(setting::kSupportEmail, "help@quorvane.example");
    window.AHome->trigger();
    window.AEmailSupprot->trigger();
    // Changing the setting between triggers changes the next URL, so the settings are read on each
    // command.
    Store(setting::kHomePage, "http://127.0.0.1:8080/");
    window.AHome->trigger();
    EXPECT_EQ(
        Opened(),
        (QStringList{"https://www.quorvane.example/ups",
                     "mailto:help@quorvane.example?subject=About%20QV%20Manager%20" + kVersion,
                     "http://127.0.0.1:8080/"}));
}

TEST_F(HelpMenuTest, AnUnreadableAddressIsReportedAndItsDefaultUsed) {
    // A number is stored where a string is expected.
    ASSERT_EQ(SettingsStore(paths).Update(
                  [](SettingsDocument& settings) { settings.SetDword(setting::kHomePage, 1); }),
              "");
    window.AHome->trigger();
    EXPECT_EQ(Opened(), QStringList{"https://quorvane.example/"});
    EXPECT_EQ(log.errors, std::vector<std::string>{"Invalid data type for \"Home Page\""});
}

TEST_F(HelpMenuTest, ShowLogFileOpensTheLogOfTheLogFileSettingWhenItExists) {
    // Nothing is opened while the log file does not exist.
    window.AShowLog->trigger();
    EXPECT_TRUE(opened.empty());
    test::WriteFile(logFile, "01.05.2024 12:30:00\t1\tService started\n");
    window.AShowLog->trigger();
    EXPECT_EQ(opened, std::vector<QUrl>{QUrl::fromLocalFile(QString::fromStdString(logFile))});
}

TEST_F(HelpMenuTest, TheAboutBoxTellsTheVersionAndTheUpsAndOpensItsLinks) {
    // Carriage returns separate the UPS lines and become newlines in the box; the leading space
    // stays.
    upsDescription = " Maker\rModel 1000\r2.01";
    Store(setting::kHomePage, "https://quorvane.example/ups");
    ShowAbout([&](AboutBox& box) {
        EXPECT_EQ(box.windowTitle(), "About");
        EXPECT_EQ(box.Comments->text(), "Quorvane Manager  " + kVersion);
        EXPECT_EQ(box.Version->text(), " Maker\nModel 1000\n2.01");
        EXPECT_EQ(box.Label1->text(), "https://quorvane.example/ups");
        EXPECT_EQ(box.Label1->toolTip(), "Home Page Quorvane Co.");
        EXPECT_EQ(box.SupportLabel->text(), "Support: support@quorvane.example");
        EXPECT_EQ(box.SupportLabel->toolTip(), "Send Email to Support Service");
        // Each link click is recorded in order, and OK accepts the dialog.
        test::ClickWithMouse(box.Label1);
        test::ClickWithMouse(box.SupportLabel);
        test::ClickWithMouse(box.OKButton);
        EXPECT_EQ(box.result(), QDialog::Accepted);
    });
    // The about box's mail spells its subject as it always has.
    EXPECT_EQ(
        Opened(),
        (QStringList{"https://quorvane.example/ups",
                     "mailto:support@quorvane.example?subject=About%20QV%20Manger%20" + kVersion}));
}

TEST_F(HelpMenuTest, TheAboutBoxIsEmptyOfUpsLinesUntilTheUpsDescribedItself) {
    ShowAbout([](AboutBox& box) { EXPECT_EQ(box.Version->text(), ""); });
}

TEST_F(HelpMenuTest, CheckForUpdateAsksTheUpdateServerOfTheSettings) {
    test::LocalHttpServer server;
    // The server answers with the manager's own version, so the check reports up to date.
    server.Answer(200, "[SETTINGS]\r\nQVManager=" + kVersion.toLatin1() + "\r\n");
    Store(setting::kUpdateServer, server.Address().toStdString());
    QString answer;
    // The three answers are for a failure, for up to date and for an offered update; the offer's
    // false return declines it.
    help.Updates().SetAnswers({[&](const QString& text) { answer = "failed " + text; },
                               [&](const QString& text) { answer = "up to date " + text; },
                               [&](const QString& text) {
                                   answer = "offered " + text;
                                   return false;
                               }});
    window.ACheckUpdate->trigger();
    // The check runs asynchronously. Events are processed in 50 ms slices for at most 60 seconds,
    // until it stops running.
    QDeadlineTimer deadline(60000);
    while (help.Updates().Running() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(server.RequestedPaths(), QStringList{"/user_files/version"});
    EXPECT_EQ(answer, "up to date You have last version QV Manager");
}

}  // namespace
}  // namespace qv
