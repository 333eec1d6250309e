// The Events tab's test buttons against real peers: the SMTP sink and the instant-message server
// of the service's tests, a user who is not logged in, a program stopped at its time limit. The
// window's loop must stay free while each runs: the click hands the work away and returns
// before any result is shown.

#include "e2e/oscar_peer.h"
#include "e2e/peer_process.h"
#include "e2e/smtp_peer.h"
#include "manager/events_tab.h"
#include "manager/qt_scheduler.h"
#include "shared/console_output.h"
#include "shared/text.h"
#include "support/process.h"
#include "support/recording_sinks.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <QComboBox>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <optional>

namespace qv {
namespace {

using namespace std::chrono_literals;
using test::peers::OscarPeer;
using test::peers::SmtpPeer;

constexpr auto kLimit = 30s;

// Runs the window's loop until `done`, looking at it every 10 ms. `start` runs as the loop's
// first work.
template <typename Start, typename Done>
bool RunLoop(Start start, Done done) {
    QEventLoop loop;
    QTimer beat;
    beat.setInterval(10);
    bool finished = false;
    QObject::connect(&beat, &QTimer::timeout, [&] {
        if (done()) {
            finished = true;
            loop.quit();
        }
    });
    QTimer::singleShot(std::chrono::duration_cast<std::chrono::milliseconds>(kLimit), &loop,
                       &QEventLoop::quit);
    beat.start();
    QTimer::singleShot(0, &loop, start);
    loop.exec();
    return finished;
}

struct Rig {
    explicit Rig(int scale) : loop(TimeScale(scale)) {
        tab.Attach({events, paths, log, loop, TimeScale(scale), [] {}, [] {}, [] {}});
        tab.tb4Show();
        tab.GridEvents->setCurrentItem(tab.GridEvents->topLevelItem(9));  // event 10
    }

    test::TempDir home;
    Paths paths = PathsForHome(home.Path());
    QtScheduler loop;
    test::RecordingLog log;
    LanguageTexts texts;
    TEventsCollection events;
    EventsTab tab{texts};
    std::optional<SmtpPeer> smtp;
    std::optional<OscarPeer> oscar;
    test::peers::RefusingPort refusing;  // where nothing listens
    std::string pidFile = home.File("program.pid");
};

struct ButtonCase {
    const char* name;
    int scale;  // the program's time scale
    int page;
    // Starts the peer and fills the page.
    void (*arrange)(Rig&);
    // What the window shows afterwards and what the peer and the log got.
    void (*verify)(Rig&, const std::string& shown);
};

// Failures name the case rather than its bytes.
void PrintTo(const ButtonCase& c, std::ostream* os) {
    *os << c.name;
}

void MailAccount(Rig& rig, const std::string& port) {
    rig.tab.edSMTPHost->setText("127.0.0.1");
    rig.tab.edSMTPPort->setText(QString::fromStdString(port));
    rig.tab.edSMTPEmailFrom->setText("ups@example.org");
    rig.tab.edEmails->setText("ops@example.org");
    rig.tab.edSubject->setText("Mains failed");
    rig.tab.btSaveClick(0);
    // The body is the page's as it stands, saved or not.
    rig.tab.meEmail->setPlainText("On battery since 10:04\nSave your work");
}

void IcqAccount(Rig& rig, const std::string& password) {
    rig.oscar.emplace("111222333", "secret");
    ASSERT_TRUE(rig.oscar->Started()) << rig.oscar->Errors();
    rig.tab.edICQServer->setText("127.0.0.1");
    rig.tab.edICQPort->setText(QString::number(rig.oscar->LoginPort()));
    rig.tab.edICQUIN->setText("111222333");
    rig.tab.edICQPassword->setText(QString::fromStdString(password));
    rig.tab.edUIN->setText("444555666");
    rig.tab.meICQ->setPlainText("Mains failed");
}

const ButtonCase kButtons[] = {
    {"MailToTheSmtpSink", 1, 0,
     [](Rig& rig) {
         rig.smtp.emplace();
         ASSERT_TRUE(rig.smtp->Started()) << rig.smtp->Errors();
         MailAccount(rig, rig.smtp->Port());
     },
     [](Rig& rig, const std::string& shown) {
         EXPECT_EQ(shown, "E-mail: Test message sent");
         ASSERT_TRUE(rig.smtp->WaitForMails(1, 10s));
         auto mail = rig.smtp->Received().at(0);
         EXPECT_EQ(mail.from, "ups@example.org");
         EXPECT_EQ(mail.to, std::vector<std::string>{"ops@example.org"});
         EXPECT_NE(mail.data.find("Subject: Mains failed"), std::string::npos) << mail.data;
         EXPECT_NE(mail.data.find("On battery since 10:04\r\nSave your work"), std::string::npos)
             << mail.data;
         EXPECT_TRUE(rig.log.errors.empty());
     }},
    {"MailWithNoServerListening", 1, 0,
     [](Rig& rig) { MailAccount(rig, std::to_string(rig.refusing.Number())); },
     [](Rig& rig, const std::string& shown) {
         ASSERT_EQ(rig.log.errors.size(), 1u);
         EXPECT_EQ(rig.log.errors[0].rfind("(3287): ", 0), 0u) << rig.log.errors[0];
         EXPECT_EQ(shown, "E-mail: " + rig.log.errors[0].substr(8));
     }},
    {"InstantMessageToTheTestServer", 1, 1, [](Rig& rig) { IcqAccount(rig, "secret"); },
     [](Rig& rig, const std::string& shown) {
         EXPECT_EQ(shown, "ICQ: Test message sent");
         auto delivered = rig.oscar->Delivered();
         ASSERT_EQ(delivered.size(), 1u);
         EXPECT_EQ(delivered[0].recipient, "444555666");
         EXPECT_EQ(delivered[0].text, "Mains failed");
         EXPECT_TRUE(rig.log.errors.empty());
     }},
    {"InstantMessageWithAWrongPassword", 1, 1, [](Rig& rig) { IcqAccount(rig, "wrong"); },
     [](Rig& rig, const std::string& shown) {
         const std::string error = "login refused: wrong number or password (error 5)";
         EXPECT_EQ(shown, "ICQ: " + error);
         EXPECT_EQ(rig.log.errors, std::vector<std::string>{"(3347): " + error});
         EXPECT_TRUE(rig.oscar->Delivered().empty());
     }},
    {"TerminalMessageToAUserNotLoggedIn", 1, 2,
     [](Rig& rig) { rig.tab.edIPAddress->setText("no-such-user-of-quorvane"); },
     [](Rig& rig, const std::string& shown) {
         const std::string error = "No terminal of user no-such-user-of-quorvane is logged in";
         EXPECT_EQ(shown, "Broadcast: " + error);
         EXPECT_EQ(rig.log.errors, std::vector<std::string>{error}) << "logged with Debug on";
     }},
    // A minute is 200 ms here; the program writes on and on until it is stopped.
    {"ProgramStoppedAtItsTimeLimit", 300, 3,
     [](Rig& rig) {
         std::string script = rig.home.Script(
             "chatty.sh", "echo $$ > \"$1\"\nwhile true; do echo working; sleep 0.02; done\n");
         rig.tab.edCommandLine->setText(QString::fromStdString(script));
         rig.tab.edParameters->setText(QString::fromStdString(rig.pidFile));
         rig.tab.spExecTimeout->setValue(1);
     },
     [](Rig& rig, const std::string& shown) {
         ASSERT_EQ(rig.log.errors.size(), 1u);
         const std::string& error = rig.log.errors[0];
         EXPECT_TRUE(error.ends_with(std::string("\r\n") + kConsoleStoppedByTimeout)) << error;
         // The window shows the reason in its language, English here.
         EXPECT_TRUE(shown.starts_with("Execute: working\n")) << shown;
         EXPECT_TRUE(shown.ends_with("\r\nThe program was stopped at its time limit!")) << shown;
         // A program stopped before it could write its number is gone as well.
         if (auto pid = ParseInt(Trim(test::ReadFile(rig.pidFile)))) {
             EXPECT_NE(::kill(*pid, 0), 0) << "the program still runs";
         }
     }},
    {"ProgramThatEnds", 600, 3, [](Rig& rig) { rig.tab.edCommandLine->setText("/bin/true"); },
     [](Rig& rig, const std::string& shown) {
         EXPECT_EQ(shown, "Execute: Test program finished");
         EXPECT_TRUE(rig.log.errors.empty());
     }},
};

class TestButtonsTest : public ::testing::TestWithParam<ButtonCase> {};

TEST_P(TestButtonsTest, ReportsInTheWindowWhichStaysResponsive) {
    const ButtonCase& c = GetParam();
    Rig rig(c.scale);
    c.arrange(rig);
    if (HasFatalFailure())
        return;
    rig.tab.LTestResult->setText("stale");
    bool pendingAfterClick = false;
    ASSERT_TRUE(RunLoop(
        [&] {
            rig.tab.btGoClick(c.page);
            pendingAfterClick = rig.tab.LTestResult->text().isEmpty();
        },
        [&] { return !rig.tab.LTestResult->text().isEmpty(); }));
    EXPECT_TRUE(pendingAfterClick) << "the click waited for the result on the window's loop";
    c.verify(rig, rig.tab.LTestResult->text().toStdString());
}

INSTANTIATE_TEST_SUITE_P(EachButton, TestButtonsTest, ::testing::ValuesIn(kButtons),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace qv
