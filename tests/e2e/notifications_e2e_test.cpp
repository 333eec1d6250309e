/*
 * Runs the whole service through ServiceFixture at a tenfold time scale against SMTP and OSCAR
 * peer processes and a local script. Event actions are configured through qvctl "events set". The
 * service is then started, the simulated UPS loses mains power, and the tests check what each peer
 * received and what the log and the events history hold. The free helpers take the fixture as an
 * argument so the per-case mail test can build a fresh service for each case; NotificationsE2e
 * wraps them around its own service.
 */
#include "e2e/oscar_peer.h"
#include "e2e/service_fixture.h"
#include "e2e/smtp_peer.h"
#include "platform/file_io.h"
#include "shared/event_texts.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <csignal>

namespace qv::test {
namespace {

using namespace std::chrono_literals;

// Time scale passed to each ServiceFixture; the tests' own comments count on times running ten
// times faster.
constexpr int kScale = 10;

// A fatal ASSERT here only returns from this helper, not from the calling test, which keeps going
// after a failed qvctl call.
void SetEvent(ServiceFixture& service, int event, const std::vector<std::string>& properties) {
    std::vector<std::string> args{"events", "set", std::to_string(event)};
    args.insert(args.end(), properties.begin(), properties.end());
    auto result = service.Qvctl(args);
    ASSERT_EQ(result.exitCode, 0) << result.err;
}

// The account settings of a mail server without a login.
ServiceFixture::SettingList MailSettings(const peers::SmtpPeer& smtp) {
    // Holds no SMTPAuth, login or password; callers that need a login append those settings
    // themselves.
    return {
        {"SMTPHost", "127.0.0.1"}, {"SMTPPort", smtp.Port()}, {"SMTPEmailFrom", "ups@example.org"}};
}

// Cuts mains only after the log shows event 9, then returns once event 10 has been logged, so the
// callers' timing starts from there.
void StartAndFailMains(ServiceFixture& service, const ServiceFixture::SettingList& settings) {
    service.Start(settings);
    ASSERT_TRUE(service.WaitForLog("Occur Event #9"));
    ASSERT_EQ(service.Sim().Send("mains off"), "ok");
    ASSERT_TRUE(service.WaitForLog("Occur Event #10"));
}

// The service's notifications reaching real peers when the simulated UPS loses mains power.
class NotificationsE2e : public ::testing::Test {
  protected:
    void SetEvent(int event, const std::vector<std::string>& properties) {
        test::SetEvent(service, event, properties);
    }
    void StartAndFailMains(const ServiceFixture::SettingList& settings) {
        test::StartAndFailMains(service, settings);
    }

    // Each TEST_F gets its own service with its own home directory.
    ServiceFixture service{kScale};
};

// A plain TEST, because each case needs a new service started with different SMTP settings and a
// peer with different credentials.
TEST(NotificationsMailE2e, TheMailOfEventTenReachesBothRecipientsAfterItsDelay) {
    struct Case {
        const char* name;
        std::string user, password;
        int auth;
    } cases[] = {{"no login", "", "", 0},
                 {"AUTH PLAIN", "ups", "s3cret", 1},
                 {"AUTH LOGIN", "ups", "s3cret", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ServiceFixture service{kScale};
        peers::SmtpPeer smtp(c.user, c.password);
        ASSERT_TRUE(smtp.Started()) << smtp.Errors();
        SetEvent(service, 10,
                 {"Enable1=True", "Delay1=20",
                  "Email=ops@example.org; \"Night, Shift\" <night@example.org>",
                  "Subject=Mains failed", "Message1=The UPS runs on its battery."});
        ServiceFixture::SettingList settings = MailSettings(smtp);
        // The auth values 0, 1 and 2 match the case names: no login, AUTH PLAIN, AUTH LOGIN.
        settings.push_back({"SMTPAuth", "dword:" + std::to_string(c.auth)});
        if (!c.user.empty()) {
            settings.push_back({"SMTPLogin", c.user});
            settings.push_back({"SMTPPassword", c.password});
        }
        StartAndFailMains(service, settings);
        // Taken once event 10 is logged, so the measured span covers only the mail's delay; 1500
        // ms leaves half a second of slack below the scaled two seconds.
        auto failed = std::chrono::steady_clock::now();
        ASSERT_TRUE(smtp.WaitForMails(1, 10s)) << service.Log();
        // Twenty seconds of delay, shortened ten times: the mail waits about two seconds.
        EXPECT_GE(std::chrono::steady_clock::now() - failed, 1500ms);
        auto mail = smtp.Received().at(0);
        EXPECT_EQ(mail.from, "ups@example.org");
        EXPECT_EQ(mail.to, (std::vector<std::string>{"ops@example.org", "night@example.org"}));
        EXPECT_NE(mail.data.find("From: \"UPS Server\"<ups@example.org>"), std::string::npos)
            << mail.data;
        EXPECT_NE(mail.data.find("Subject: Mains failed"), std::string::npos);
        EXPECT_NE(mail.data.find("X-Priority: 1"), std::string::npos);
        EXPECT_NE(mail.data.find("The UPS runs on its battery."), std::string::npos);
        if (!c.user.empty()) {
            // rfind at position 0 tests that the peer's auth record starts with the mechanism
            // name.
            EXPECT_EQ(mail.auth.rfind(c.auth == 1 ? "PLAIN" : "LOGIN", 0), 0u);
        }
        EXPECT_EQ(service.CountInLog("Error SendMail"), 0u);
    }
}

TEST_F(NotificationsE2e, TheAcceptedRecipientGetsTheMailAndTheLogNamesTheRefusedOne) {
    peers::SmtpPeer smtp({}, {}, {"nobody@example.org"});
    ASSERT_TRUE(smtp.Started()) << smtp.Errors();
    SetEvent(10, {"Enable1=True", "Delay1=0", "Email=ops@example.org; nobody@example.org",
                  "Subject=Mains failed", "Message1=On battery"});
    StartAndFailMains(MailSettings(smtp));
    ASSERT_TRUE(smtp.WaitForMails(1, 10s)) << service.Log();
    EXPECT_EQ(smtp.Received().at(0).to, std::vector<std::string>{"ops@example.org"});
    EXPECT_TRUE(service.WaitForLog(
        "Error SendMail: recipient nobody@example.org refused: 550 5.1.1 No such user"))
        << service.Log();
    // Exactly one SendMail error: the refusal is logged once, and the accepted recipient's
    // delivery logs nothing.
    EXPECT_EQ(service.CountInLog("Error SendMail"), 1u) << service.Log();
}

// Battery low raises event 16 and, with the forced shutdown, event 3 in the same moment: both
// mails are due at the same tick.
TEST_F(NotificationsE2e, TheMailsOfTwoEventsDueTogetherBothArriveInOrder) {
    peers::SmtpPeer smtp;
    ASSERT_TRUE(smtp.Started()) << smtp.Errors();
    SetEvent(16, {"Enable1=True", "Delay1=0", "Email=ops@example.org", "Subject=Battery low",
                  "Message1=The battery is low."});
    SetEvent(3, {"Enable1=True", "Delay1=0", "Email=ops@example.org",
                 "Subject=Shutdown in a minute", "Message1=The server shuts down."});
    service.Start(MailSettings(smtp));
    ASSERT_TRUE(service.WaitForLog("Occur Event #9"));
    ASSERT_EQ(service.Sim().Send("battery low"), "ok");
    ASSERT_TRUE(smtp.WaitForMails(2, 10s)) << service.Log();
    std::vector<peers::ReceivedMail> mails = smtp.Received();
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_NE(mails[0].data.find("Subject: Battery low\r\n"), std::string::npos) << mails[0].data;
    EXPECT_NE(mails[1].data.find("Subject: Shutdown in a minute\r\n"), std::string::npos)
        << mails[1].data;
    EXPECT_EQ(service.CountInLog("Error SendMail"), 0u) << service.Log();
}

// The keys ending in 2 configure the instant-message action, as those ending in 1 configure mail
// and those ending in 4 the program in the other tests.
TEST_F(NotificationsE2e, AnInstantMessageIsDelivered) {
    peers::OscarPeer oscar("111222", "pass");
    ASSERT_TRUE(oscar.Started()) << oscar.Errors();
    SetEvent(10, {"Enable2=True", "Delay2=0", "UIN=333444", "Message2=Mains failed"});
    StartAndFailMains({{"ICQServer", "127.0.0.1"},
                       {"ICQPort", std::to_string(oscar.LoginPort())},
                       {"ICQUIN", "111222"},
                       {"ICQPassword", "pass"}});
    ASSERT_TRUE(WaitFor([&] { return !oscar.Delivered().empty(); }, 10s)) << service.Log();
    EXPECT_EQ(oscar.Delivered().at(0).recipient, "333444");
    EXPECT_EQ(oscar.Delivered().at(0).text, "Mains failed");
}

TEST_F(NotificationsE2e, AProgramGetsItsParametersAndIsStoppedAtItsTimeLimit) {
    // The script writes its arguments and its pid next to itself, then execs sleep so that the pid
    // it wrote belongs to the process the service must stop.
    std::string script = service.Home().File("alert.sh");
    WriteFile(script,
              "#!/bin/sh\necho \"$@\" > \"$0.args\"\necho $$ > \"$0.pid\"\nexec sleep 600\n");
    ::chmod(script.c_str(), 0755);
    SetEvent(10, {"Enable4=True", "Delay4=0", "Command=" + script, "Params=one 'two words'",
                  "TimeOut=1"});
    StartAndFailMains({});
    ASSERT_TRUE(WaitFor([&] { return !ReadFile(script + ".pid").empty(); }, 5s));
    EXPECT_EQ(ReadFile(script + ".args"), "one two words\n");
    int pid = std::stoi(ReadFile(script + ".pid"));
    // Signal 0 only checks that the process exists, without sending it anything.
    EXPECT_EQ(::kill(pid, 0), 0);
    // One minute, shortened ten times.
    EXPECT_TRUE(WaitFor([&] { return ::kill(pid, 0) != 0; }, 15s));
    // Stopping the program at its time limit must leave the service itself running.
    EXPECT_TRUE(service.Service().Running());
}

TEST_F(NotificationsE2e, TheEventsHistoryHasTheLanguagesText) {
    WriteFile(service.Home().File("Russian.lng"),
              ReadFile(SourcePath("resources/languages/Russian.lng")));
    // 1049 selects the copied Russian.lng, and Save Events makes the service write Events.txt.
    StartAndFailMains({{"Language", "dword:1049"}, {"Save Events", "dword:1"}});
    LanguageTexts russian;
    russian.Scan(service.Home().Path());
    russian.Select(1049);
    std::string history = service.File("Events.txt");
    for (int event : {1, 9, 10}) {
        EXPECT_NE(history.find("\t" + russian.Text(event) + "\r\n"), std::string::npos) << event;
    }
    EXPECT_EQ(history.find("Utility Fail"), std::string::npos) << history;
}

}  // namespace
}  // namespace qv::test
