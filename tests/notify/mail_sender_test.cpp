/*
 * Checks the SMTP sender. First come the helpers that parse a port, word a result's errors, choose
 * login options and build the server URL. Then MailSender itself runs against loopback ports that
 * refuse or never answer. MailSender runs a mail in a worker and hands back its result only
 * through posts on a fake scheduler, so the tests run those posts and poll until done has been
 * called. The tests also pin its queue: one mail under way, later ones waiting and ending in the
 * order sent, a limit beyond which a mail is refused as busy, and no callbacks once the sender is
 * destroyed.
 */
#include "notify/mail_sender.h"
#include "support/fake_scheduler.h"
#include "support/process.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <optional>
#include <utility>
#include <vector>

namespace qv {
namespace {

using namespace std::chrono_literals;

TEST(SmtpPortNumber, TakesNumbersAndServiceNames) {
    // Blanks around the text are trimmed and names are looked up as services; 0, values above
    // 65535, signs and unknown names give no port.
    struct Case {
        const char* text;
        std::optional<int> expected;
    } cases[] = {
        {"25", 25},
        {" 2525 ", 2525},
        {"65535", 65535},
        {"smtp", 25},
        {"submission", 587},
        {"0", std::nullopt},
        {"65536", std::nullopt},
        {"-25", std::nullopt},
        {"", std::nullopt},
        {"no-such-service", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SmtpPortNumber(c.text), c.expected) << c.text;
    }
}

// Each refused recipient gives one line with its server reply, followed by the error if it isn't
// empty.
TEST(MailErrors, TellEachRefusedRecipientThenTheError) {
    struct Case {
        const char* name;
        MailResult result;
        std::vector<std::string> expected;
    } cases[] = {
        {"sent", {}, {}},
        {"one refused",
         {"", {{"a@example.org", "550 No such user"}}},
         {"recipient a@example.org refused: 550 No such user"}},
        {"all refused",
         {"no recipient was accepted",
          {{"a@example.org", "550 No such user"}, {"b@example.org", "551 Moved"}}},
         {"recipient a@example.org refused: 550 No such user",
          "recipient b@example.org refused: 551 Moved", "no recipient was accepted"}},
        {"connection refused", {"Could not connect", {}}, {"Could not connect"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MailErrors(c.result), c.expected) << c.name;
}

TEST(SmtpLoginOptions, MapsEveryAuthenticationType) {
    // 0 means no login options; 1 to 3 name a mechanism, and any other value, negatives included,
    // allows any.
    EXPECT_EQ(SmtpLoginOptions(0), nullptr);
    struct Case {
        int auth;
        std::string expected;
    } cases[] = {{1, "AUTH=PLAIN"}, {2, "AUTH=LOGIN"}, {3, "AUTH=CRAM-MD5"}, {4, "AUTH=*"},
                 {5, "AUTH=*"},     {9, "AUTH=*"},     {-1, "AUTH=*"}};
    for (const auto& c : cases) {
        const char* options = SmtpLoginOptions(c.auth);
        ASSERT_NE(options, nullptr) << c.auth;
        EXPECT_EQ(options, c.expected) << c.auth;
    }
}

TEST(SmtpUrl, BuildsTheServerAddressAndRefusesHostsThatChangeIt) {
    // Port 465 switches the scheme to smtps and an IPv6 literal is put in brackets. An empty host,
    // or one with a path, user part, query, blank or line break, gives no URL.
    struct Case {
        const char* host;
        int port;
        std::optional<std::string> expected;
    } cases[] = {
        {"mail.example.com", 25, "smtp://mail.example.com:25"},
        {"127.0.0.1", 2525, "smtp://127.0.0.1:2525"},
        {"mail.example.com", 465, "smtps://mail.example.com:465"},
        {"::1", 587, "smtp://[::1]:587"},
        {"", 25, std::nullopt},
        {"evil.example.com/path", 25, std::nullopt},
        {"user@evil.example.com", 25, std::nullopt},
        {"mail.example.com?x", 25, std::nullopt},
        {"mail example.com", 25, std::nullopt},
        {"mail.example.com\r\n", 25, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SmtpUrl(c.host, c.port), c.expected) << c.host;
    }
}

// A loopback TCP socket: listening but never answering (the kernel still completes the
// handshake, so a client waits for a greeting), or closed again so that connecting is refused.
class LoopbackPort {
  public:
    explicit LoopbackPort(bool listen) {
        // Value-initialised, the address has port 0, so bind lets the kernel choose a free port,
        // which getsockname then reads back.
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        auto* raw = reinterpret_cast<sockaddr*>(&address);
        if (::bind(m_fd, raw, length) != 0 || ::getsockname(m_fd, raw, &length) != 0) {
            ADD_FAILURE() << "no loopback port";
        }
        m_port = ntohs(address.sin_port);
        // A backlog of 8 lets the kernel complete handshakes without accept. Closing instead frees
        // the port, so a connection attempt there is refused.
        if (listen) {
            ::listen(m_fd, 8);
        } else {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~LoopbackPort() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    std::string Port() const { return std::to_string(m_port); }

  private:
    int m_fd = -1;
    int m_port = 0;
};

class MailSenderTest : public ::testing::Test {
  protected:
    // The port is passed as text, as the account holds it, so SmtpPortNumber's parsing applies.
    MailRequest Request(const std::string& port) {
        MailRequest request;
        request.account.host = "127.0.0.1";
        request.account.port = port;
        request.account.from = "ups@example.com";
        request.email = "ops@example.com";
        request.subject = "Utility Fail";
        request.body = "Mains failed.";
        return request;
    }

    // Runs the loop's posts until `done` has been called.
    bool WaitForDone(const std::optional<std::string>& result) {
        // The result is polled for up to 30 seconds, running the scheduler's posts before each
        // check.
        return test::WaitFor(
            [&] {
                loop.RunPosts();
                return result.has_value();
            },
            30s);
    }

    test::FakeScheduler loop;
};

TEST_F(MailSenderTest, RefusesBadRequestsThroughDoneOnTheLoop) {
    struct Case {
        const char* what;
        void (*change)(MailRequest&);
        // The recipient error quotes only the part before the comma, with its line breaks turned
        // into blanks; the sender error quotes nothing.
        const char* error;
    } cases[] = {
        {"unknown port name", [](MailRequest& r) { r.account.port = "no-such-service"; },
         "Unknown SMTP port: no-such-service"},
        {"port out of range", [](MailRequest& r) { r.account.port = "70000"; },
         "Unknown SMTP port: 70000"},
        {"host with a path", [](MailRequest& r) { r.account.host = "a/b"; },
         "Invalid SMTP host: a/b"},
        {"no recipient", [](MailRequest& r) { r.email = " ; , "; }, "No recipient address"},
        {"line break inside a recipient",
         [](MailRequest& r) { r.email = "ops@example.com\r\nRSET, boss@example.com"; },
         "Invalid recipient address: ops@example.com  RSET"},
        {"line break inside the sender", [](MailRequest& r) { r.account.from = "a@b\r\nRSET"; },
         "Invalid sender address"},
    };
    for (const auto& c : cases) {
        MailSender sender(loop);
        MailRequest request = Request("25");
        c.change(request);
        std::optional<std::string> result;
        sender.Send(request, [&](MailResult done) { result = std::move(done.error); });
        // done must never run inside Send, only when the loop runs its posts; afterwards the
        // sender is no longer busy.
        EXPECT_FALSE(result.has_value()) << c.what << ": done called inside Send";
        loop.RunPosts();
        ASSERT_TRUE(result.has_value()) << c.what;
        EXPECT_EQ(*result, c.error) << c.what;
        EXPECT_FALSE(sender.Busy()) << c.what;
    }
}

TEST_F(MailSenderTest, ReportsARefusedConnectionAndIsFreeAgainAfterwards) {
    LoopbackPort closed(false);
    MailSender sender(loop);
    // Two rounds on the same sender prove it takes a new mail after the first one ends.
    for (int round = 0; round < 2; ++round) {
        std::optional<std::string> result;
        sender.Send(Request(closed.Port()),
                    [&](MailResult done) { result = std::move(done.error); });
        EXPECT_TRUE(sender.Busy());
        ASSERT_TRUE(WaitForDone(result)) << "round " << round;
        EXPECT_NE(result->find("connect"), std::string::npos) << *result;
        EXPECT_FALSE(sender.Busy());
    }
}

TEST_F(MailSenderTest, MailsWaitBehindTheOneUnderWayAndEndInTheOrderSent) {
    LoopbackPort closed(false);
    MailSender sender(loop);
    std::vector<std::pair<int, std::string>> ended;
    // All three are queued at once against the same closed port.
    for (int mail = 0; mail < 3; ++mail) {
        sender.Send(Request(closed.Port()),
                    [&, mail](MailResult done) { ended.emplace_back(mail, done.error); });
    }
    ASSERT_TRUE(test::WaitFor(
        [&] {
            loop.RunPosts();
            // Busy until the last one has ended, also while the others end.
            EXPECT_EQ(sender.Busy(), ended.size() < 3) << ended.size() << " ended";
            return ended.size() == 3;
        },
        30s));
    for (int mail = 0; mail < 3; ++mail) {
        EXPECT_EQ(ended[mail].first, mail);
        EXPECT_NE(ended[mail].second.find("connect"), std::string::npos) << ended[mail].second;
    }
}

TEST_F(MailSenderTest, BeyondTheQueueLimitAMailIsBusyAndDestroyingDropsEveryMail) {
    // The server never greets, so the first mail stays under way and the rest wait behind it.
    LoopbackPort silent(true);
    size_t ended = 0;
    std::optional<std::string> beyond;
    {
        MailSender sender(loop);
        // One under way (the server never greets) and the limit waiting behind it.
        for (size_t mail = 0; mail <= MailSender::kQueueLimit; ++mail) {
            sender.Send(Request(silent.Port()), [&](MailResult) { ++ended; });
        }
        MailRequest other = Request("25");
        other.email = "someone-else@example.com";
        // This one goes beyond the limit and is refused through done with the busy text, while
        // none of the queued mails ends.
        sender.Send(other, [&](MailResult done) { beyond = std::move(done.error); });
        loop.RunPosts();
        ASSERT_TRUE(beyond.has_value());
        EXPECT_EQ(*beyond, "SMTP component busy");
        EXPECT_EQ(ended, 0u);
        EXPECT_TRUE(sender.Busy());
    }
    // The sender is gone: whatever its worker posted does nothing, and the waiting mails are
    // dropped without a word.
    loop.RunPosts();
    EXPECT_EQ(ended, 0u);
}

}  // namespace
}  // namespace qv
