/*
 * Runs MailSender end to end against a local SMTP peer process and checks what that peer recorded.
 * Each test builds a MailRequest aimed at the peer's loopback port, hands it to the sender, and
 * spins the asio loop until the completion callback fires. The fixture owns one io_context, an
 * AsioScheduler over it, and a MailSender built on that scheduler. The tests cover headers and
 * dot-stuffing, the login mechanisms, an unreachable port, partly refused recipients, and a second
 * Send made while the first is still in progress.
 */
#include "e2e/peer_process.h"
#include "e2e/smtp_peer.h"
#include "notify/mail_sender.h"
#include "platform/linux/asio_scheduler.h"

#include <gtest/gtest.h>
#include <optional>
#include <utility>
#include <vector>

namespace qv {
namespace {

using namespace std::chrono_literals;
using test::peers::ReceivedMail;
using test::peers::SmtpPeer;

// The longest wall-clock time any test lets the loop run while waiting for a callback before it
// counts as a failure.
constexpr auto kLimit = 60s;

class MailSenderE2eTest : public ::testing::Test {
  protected:
    // Builds a mail to one recipient with no login fields set, aimed at the peer's port; tests
    // overwrite only the fields they vary.
    MailRequest Request(const SmtpPeer& peer) {
        MailRequest request;
        request.account.host = "127.0.0.1";
        request.account.port = peer.Port();
        request.account.from = "ups@example.com";
        request.email = "ops@example.com";
        request.subject = "Utility Fail(Immediate)";
        request.body = "Mains failed.";
        return request;
    }

    // Sends one mail and runs the loop until its `done`; the result.
    MailResult SendAndWait(const MailRequest& request) {
        // Stays empty until the callback runs, so the loop's predicate can tell "not called yet"
        // apart from any result, including one with an empty error.
        std::optional<MailResult> result;
        sender.Send(request, [&](MailResult done) { result = std::move(done); });
        EXPECT_TRUE(test::peers::RunLoopUntil(
            io, [&] { return result.has_value(); }, kLimit));
        // On a timeout this returns a result whose error is non-empty instead of throwing from
        // value(), so the caller's EXPECT_EQ(error, "") fails with a readable message.
        return result.value_or(MailResult{"done never called", {}});
    }

    // Members are built top to bottom, so io must come before the scheduler and the scheduler
    // before the sender that is constructed from it.
    asio::io_context io;
    AsioScheduler scheduler{io, TimeScale()};
    MailSender sender{scheduler};
};

// True when `line` is a whole CRLF-ended line of `data`: rfind at 0 acts as starts-with for the
// first line, and any later line must follow a CRLF. "Subject: X" matches "a\r\nSubject: X\r\n"
// but not "Subject: XY\r\n".
bool HasLine(const std::string& data, const std::string& line) {
    return data.rfind(line + "\r\n", 0) == 0 || data.find("\r\n" + line + "\r\n") != data.npos;
}

TEST_F(MailSenderE2eTest, DeliversToEveryRecipientWithTheAlertHeadersAndBody) {
    SmtpPeer peer;
    ASSERT_TRUE(peer.Started()) << peer.Errors();
    MailRequest request = Request(peer);
    request.email = "ops@example.com; \"Doe, John\" <boss@example.com>";
    // The second line starts with '.', which SMTP dot-stuffing must carry through, and the LF line
    // ends are expected as CRLF in the received data.
    request.body = "Mains failed.\n.Battery at 80%\nShutdown in 9 minutes";

    MailResult result = SendAndWait(request);
    EXPECT_EQ(result.error, "");
    EXPECT_TRUE(result.refused.empty());

    ASSERT_TRUE(peer.WaitForMails(1, 10s));
    std::vector<ReceivedMail> mails = peer.Received();
    ASSERT_EQ(mails.size(), 1u);
    const ReceivedMail& mail = mails[0];
    EXPECT_EQ(mail.from, "ups@example.com");
    EXPECT_EQ(mail.to, (std::vector<std::string>{"ops@example.com", "boss@example.com"}));
    // The request sets no login, so the peer must have recorded no AUTH exchange.
    EXPECT_EQ(mail.auth, "");
    for (const char* header : {"From: \"UPS Server\"<ups@example.com>",
                               "To: ops@example.com; \"Doe, John\" <boss@example.com>",
                               "Subject: Utility Fail(Immediate)", "X-Priority: 1 (Highest)",
                               "Importance: High", "Content-Type: text/plain; charset=utf-8"}) {
        EXPECT_TRUE(HasLine(mail.data, header)) << header << "\n" << mail.data;
    }
    // The line that starts with a dot comes through whole (stuffed and unstuffed again).
    EXPECT_NE(mail.data.find("\r\n\r\nMains failed.\r\n.Battery at 80%\r\nShutdown in 9 minutes"),
              std::string::npos)
        << mail.data;
}

TEST_F(MailSenderE2eTest, LogsInWithTheChosenMechanismAndRefusesAWrongPassword) {
    // This peer accepts mail only after a login as ups-account with right-secret; one peer serves
    // all cases, so its received list keeps growing across them.
    SmtpPeer peer("ups-account", "right-secret");
    ASSERT_TRUE(peer.Started()) << peer.Errors();
    struct Case {
        int auth;
        const char* password;
        const char* mechanism;  // nullptr: the mail must be refused
    } cases[] = {
        {1, "right-secret", "PLAIN"}, {2, "right-secret", "LOGIN"},
        {5, "right-secret", ""},  // whichever the server offers
        {1, "wrong-secret", nullptr}, {2, "wrong-secret", nullptr},
        {0, "right-secret", nullptr},  // the server insists on a login
    };
    // Running count of mails that should have reached the peer so far; refused cases must leave
    // the peer's count at this value.
    size_t delivered = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "auth " << c.auth << " password " << c.password);
        MailRequest request = Request(peer);
        request.account.auth = c.auth;
        request.account.login = "ups-account";
        request.account.password = c.password;
        std::string error = SendAndWait(request).error;
        if (c.mechanism) {
            EXPECT_EQ(error, "");
            // Pre-incremented because WaitForMails waits for the cumulative total, not for this
            // case's mail alone.
            ASSERT_TRUE(peer.WaitForMails(++delivered, 10s));
            const ReceivedMail mail = peer.Received().back();
            EXPECT_EQ(mail.to, std::vector<std::string>{"ops@example.com"});
            // An empty mechanism (auth 5) only requires some mechanism followed by " ups-account"
            // in the peer's record, whose form is "MECHANISM login".
            if (*c.mechanism) {
                EXPECT_EQ(mail.auth, std::string(c.mechanism) + " ups-account");
            } else {
                EXPECT_NE(mail.auth.find(" ups-account"), std::string::npos) << mail.auth;
            }
        } else {
            EXPECT_NE(error, "");
            EXPECT_EQ(peer.Received().size(), delivered) << "a refused mail arrived";
        }
    }
}

TEST_F(MailSenderE2eTest, ReportsAnUnreachableServer) {
    // A port on which the test expects the connection to fail, so the reported error must mention
    // "connect".
    test::peers::RefusingPort refusing;
    MailRequest request;
    request.account.host = "127.0.0.1";
    request.account.port = std::to_string(refusing.Number());
    request.account.from = "ups@example.com";
    request.email = "ops@example.com";
    std::string error = SendAndWait(request).error;
    EXPECT_NE(error.find("connect"), std::string::npos) << error;
    // After the failure the sender must no longer report itself busy.
    EXPECT_FALSE(sender.Busy());
}

TEST_F(MailSenderE2eTest, TheAcceptedRecipientsGetTheMailAndTheRefusedAreReported) {
    // The peer refuses the two listed addresses at RCPT with kNoSuchUser; each refusal must appear
    // in result.refused in address order. The mail is still sent while at least one recipient is
    // accepted, and it fails with an error only when all of them are refused.
    SmtpPeer peer({}, {}, {"nobody@example.com", "gone@example.com"});
    ASSERT_TRUE(peer.Started()) << peer.Errors();
    struct Case {
        const char* email;
        const char* error;
        std::vector<RecipientReply> refused;
        std::vector<std::string> delivered;  // empty: no mail arrives
    } cases[] = {
        {"ops@example.com; nobody@example.com",
         "",
         {{"nobody@example.com", SmtpPeer::kNoSuchUser}},
         {"ops@example.com"}},
        {"nobody@example.com, boss@example.com; \"Gone, Long\" <gone@example.com>",
         "",
         {{"nobody@example.com", SmtpPeer::kNoSuchUser},
          {"gone@example.com", SmtpPeer::kNoSuchUser}},
         {"boss@example.com"}},
        {"nobody@example.com; gone@example.com",
         "Every recipient was refused",
         {{"nobody@example.com", SmtpPeer::kNoSuchUser},
          {"gone@example.com", SmtpPeer::kNoSuchUser}},
         {}},
    };
    size_t delivered = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.email);
        MailRequest request = Request(peer);
        request.email = c.email;
        MailResult result = SendAndWait(request);
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(result.refused, c.refused);
        if (c.delivered.empty()) {
            // The sink has stored a mail before it answers the end of the data.
            EXPECT_EQ(peer.Received().size(), delivered) << "a refused mail arrived";
            continue;
        }
        ASSERT_TRUE(peer.WaitForMails(++delivered, 10s));
        const ReceivedMail mail = peer.Received().back();
        EXPECT_EQ(mail.to, c.delivered);
        EXPECT_TRUE(HasLine(mail.data, std::string("To: ") + c.email)) << mail.data;
    }
}

TEST_F(MailSenderE2eTest, ASecondMailDuringTheFirstWaitsAndBothArriveWholeInOrder) {
    SmtpPeer peer;
    ASSERT_TRUE(peer.Started()) << peer.Errors();
    MailRequest first = Request(peer);
    first.email = "first@example.com";
    first.subject = "First";
    first.body = std::string(3000, 'f') + "\nlast line of the first";
    MailRequest second = Request(peer);
    second.email = "second@example.com";
    second.subject = "Second";
    second.body = "second body";

    std::vector<std::pair<std::string, std::string>> ended;  // which mail, its error
    // Both sends are made before the loop runs, so the second is queued behind the first; `ended`
    // records the order in which the callbacks fire.
    sender.Send(first, [&](MailResult done) { ended.emplace_back("first", done.error); });
    sender.Send(second, [&](MailResult done) { ended.emplace_back("second", done.error); });
    EXPECT_TRUE(sender.Busy());
    ASSERT_TRUE(test::peers::RunLoopUntil(
        io, [&] { return ended.size() == 2; }, kLimit));
    EXPECT_EQ(ended,
              (std::vector<std::pair<std::string, std::string>>{{"first", ""}, {"second", ""}}));
    EXPECT_FALSE(sender.Busy());

    ASSERT_TRUE(peer.WaitForMails(2, 10s));
    std::vector<ReceivedMail> mails = peer.Received();
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(mails[0].to, std::vector<std::string>{"first@example.com"});
    EXPECT_TRUE(HasLine(mails[0].data, "Subject: First"));
    EXPECT_NE(mails[0].data.find(std::string(997, 'f') + "\r\nlast line of the first\r\n"),
              std::string::npos);
    // Neither mail's data may contain text from the other, which would show the two transfers
    // mixed on the wire.
    EXPECT_EQ(mails[0].data.find("second"), std::string::npos);
    EXPECT_EQ(mails[1].to, std::vector<std::string>{"second@example.com"});
    EXPECT_TRUE(HasLine(mails[1].data, "Subject: Second"));
    EXPECT_NE(mails[1].data.find("\r\n\r\nsecond body"), std::string::npos) << mails[1].data;
    EXPECT_EQ(mails[1].data.find("first"), std::string::npos);
}

}  // namespace
}  // namespace qv
