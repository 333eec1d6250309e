/*
 * Drives IcqSender over loopback against an in-process OSCAR peer, with the test itself running
 * the asio io_context. Each message is queued with Send and a callback; an empty error string
 * means it was delivered. SendAndWait runs the loop until that callback fires. The tests cover
 * order and charset of delivered texts, refused logins, malformed numbers rejected before any
 * connection, timeouts against a listener that stays silent, destruction of a sender mid-login,
 * and real HTTP and SOCKS proxies.
 */
#include "e2e/oscar_peer.h"
#include "e2e/peer_process.h"
#include "e2e/proxy_peers.h"
#include "notify/icq_sender.h"
#include "platform/linux/asio_scheduler.h"

#include <gtest/gtest.h>
#include <asio/ip/tcp.hpp>
#include <optional>

namespace qv {
namespace {

using namespace std::chrono_literals;
using test::peers::DeliveredMessage;
using test::peers::HttpProxyPeer;
using test::peers::OscarPeer;
using test::peers::SocksProxyPeer;

// Upper bound for each loop run. The timeout tests stay well inside it by building senders with
// 500 ms limits.
constexpr auto kLimit = 60s;
// The OscarPeer is built with this number and password, so a request made with both logs in.
constexpr const char* kOwnUin = "123456789";
constexpr const char* kPassword = "icq-secret";
constexpr const char* kRecipient = "987654321";

// Accepts TCP connections on a free loopback port and never says a word.
class SilentListener {
  public:
    // Port 0 lets the system pick a free loopback port. Accept only queues the first accept, so
    // nothing is taken until the io_context runs.
    explicit SilentListener(asio::io_context& io)
        : m_acceptor(io, {asio::ip::address_v4::loopback(), 0}) {
        Accept();
    }
    std::string Port() const { return std::to_string(m_acceptor.local_endpoint().port()); }
    // Accepted sockets are kept open in m_accepted, so the client sees a live connection that
    // never answers.
    size_t Accepted() const { return m_accepted.size(); }

  private:
    void Accept() {
        m_acceptor.async_accept([this](std::error_code error, asio::ip::tcp::socket socket) {
            // Any error ends the chain of accepts; otherwise each accept queues the next one.
            if (error)
                return;
            m_accepted.push_back(std::move(socket));
            Accept();
        });
    }
    asio::ip::tcp::acceptor m_acceptor;
    std::vector<asio::ip::tcp::socket> m_accepted;
};

class IcqSenderE2eTest : public ::testing::Test {
  protected:
    // A peer that failed to start ends the test here, with its error text.
    void SetUp() override { ASSERT_TRUE(peer.Started()) << peer.Errors(); }

    IcqRequest Request(const std::string& text = "Utility Fail(Immediate)") {
        IcqRequest request;
        request.account.server = "127.0.0.1";
        request.account.port = std::to_string(peer.LoginPort());
        request.account.uin = kOwnUin;
        request.account.password = kPassword;
        request.recipient = kRecipient;
        request.text = text;
        return request;
    }

    // Sends one message and runs the loop until its `done`; the error text.
    std::string SendAndWait(IcqSender& through, const IcqRequest& request) {
        std::optional<std::string> result;
        // The callback stores the error text; an empty string means the message was delivered.
        through.Send(request, [&](std::string error) { result = std::move(error); });
        EXPECT_TRUE(test::peers::RunLoopUntil(
            io, [&] { return result.has_value(); }, kLimit));
        // If the loop gives up at kLimit, the expectation above fails and this text is returned in
        // place of an error.
        return result.value_or("done never called");
    }
    std::string SendAndWait(const IcqRequest& request) { return SendAndWait(sender, request); }

    asio::io_context io;
    AsioScheduler scheduler{io, TimeScale()};
    // Members are built in declaration order, so io and scheduler exist before the sender that
    // uses them.
    IcqSender sender{scheduler};
    OscarPeer peer{kOwnUin, kPassword};
};

TEST_F(IcqSenderE2eTest, DeliversPlainAndUnicodeTextsInTheOrderSent) {
    const std::string cyrillic =
        "\xD0\xA1\xD0\xB1\xD0\xBE\xD0\xB9 \xD0\xBF\xD0\xB8\xD1\x82\xD0"
        "\xB0\xD0\xBD\xD0\xB8\xD1\x8F";
    std::vector<std::string> results;
    // Both messages are queued before the loop runs, so the order of results shows the order in
    // which they were handled.
    sender.Send(Request("Utility Fail(Immediate)"),
                [&](std::string error) { results.push_back("1:" + error); });
    sender.Send(Request(cyrillic), [&](std::string error) { results.push_back("2:" + error); });
    ASSERT_TRUE(test::peers::RunLoopUntil(
        io, [&] { return results.size() == 2; }, kLimit));
    EXPECT_EQ(results, (std::vector<std::string>{"1:", "2:"}));

    std::vector<DeliveredMessage> delivered = peer.Delivered();
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(delivered[0].recipient, kRecipient);
    // Charset 0 for the plain ASCII text and 2 for the UTF-8 one, as the peer decoded them.
    EXPECT_EQ(delivered[0].charset, 0);
    EXPECT_EQ(delivered[0].text, "Utility Fail(Immediate)");
    EXPECT_EQ(delivered[1].recipient, kRecipient);
    EXPECT_EQ(delivered[1].charset, 2);
    EXPECT_EQ(delivered[1].text, cyrillic);
    // Two logins for two messages: each message logs in on its own.
    EXPECT_EQ(peer.Logins(), (std::vector<std::string>{"ok 123456789", "ok 123456789"}));
}

TEST_F(IcqSenderE2eTest, RefusesAWrongPasswordAndSendsNothing) {
    IcqRequest request = Request();
    request.account.password = "not-the-password";
    std::string error = SendAndWait(request);
    EXPECT_EQ(error, "login refused: wrong number or password (error 5)");
    EXPECT_TRUE(peer.Delivered().empty());
    EXPECT_EQ(peer.Logins(), std::vector<std::string>{"refused 123456789"});

    // The sender goes on with the next message.
    EXPECT_EQ(SendAndWait(Request()), "");
    EXPECT_EQ(peer.Delivered().size(), 1u);
}

TEST_F(IcqSenderE2eTest, RefusesNumbersThatAreNotNumbersWithoutConnecting) {
    struct Case {
        // Captureless lambdas convert to this function pointer.
        void (*change)(IcqRequest&);
        const char* error;
    } cases[] = {
        {[](IcqRequest& r) { r.account.uin = "12ab"; }, "invalid own ICQ number: 12ab"},
        {[](IcqRequest& r) { r.account.uin = ""; }, "invalid own ICQ number: "},
        {[](IcqRequest& r) { r.recipient = "-5"; }, "invalid recipient ICQ number: -5"},
    };
    for (const auto& c : cases) {
        IcqRequest request = Request();
        c.change(request);
        EXPECT_EQ(SendAndWait(request), c.error);
    }
    // No case reached the peer: bad numbers are refused before any connection is made.
    EXPECT_TRUE(peer.Logins().empty());
}

TEST_F(IcqSenderE2eTest, ALoginServerThatNeverAnswersTimesOutAndNothingIsSent) {
    SilentListener silent(io);
    // Shortened limits so the timeout comes long before kLimit.
    IcqSender quick(scheduler, {std::chrono::milliseconds(500), std::chrono::milliseconds(500)});
    IcqRequest request = Request();
    request.account.port = silent.Port();
    std::string error = SendAndWait(quick, request);
    EXPECT_EQ(error, "login timed out (login server)");
    // Exactly one connection shows the sender did not retry after the timeout.
    EXPECT_EQ(silent.Accepted(), 1u);
    EXPECT_TRUE(peer.Delivered().empty());
}

TEST_F(IcqSenderE2eTest, AProxyThatNeverAnswersTimesOutWithinTheLoginLimit) {
    SilentListener silent(io);
    IcqSender quick(scheduler, {std::chrono::milliseconds(500), std::chrono::milliseconds(500)});
    // Proxy types 1, 2 and 3 each open one connection to the silent listener, so three in all are
    // expected at the end.
    for (int type : {1, 2, 3}) {
        IcqRequest request = Request();
        request.account.proxy.type = type;
        request.account.proxy.host = "127.0.0.1";
        request.account.proxy.port = silent.Port();
        std::string error = SendAndWait(quick, request);
        EXPECT_EQ(error, "login timed out (proxy handshake for the login server)") << type;
    }
    EXPECT_EQ(silent.Accepted(), 3u);
    EXPECT_TRUE(peer.Logins().empty());
}

TEST_F(IcqSenderE2eTest, DestroyingTheSenderMidLoginDropsItsCallback) {
    SilentListener silent(io);
    bool called = false;
    {
        // The second message is queued behind the first, which stalls on the silent listener.
        IcqSender doomed(scheduler);
        IcqRequest request = Request();
        request.account.port = silent.Port();
        doomed.Send(request, [&](std::string) { called = true; });
        doomed.Send(Request(), [&](std::string) { called = true; });
        // Once the first connection is accepted, leaving the scope destroys the sender in the
        // middle of its login.
        ASSERT_TRUE(test::peers::RunLoopUntil(
            io, [&] { return silent.Accepted() == 1; }, kLimit));
    }
    // Let every aborted step finish on the loop.
    test::peers::RunLoopUntil(
        io, [] { return false; }, 300ms);
    // Neither callback ran, not even the one for the second, still queued message.
    EXPECT_FALSE(called);
    EXPECT_TRUE(peer.Delivered().empty());
}

// One way through a real proxy.
struct ProxyCase {
    // Also used as the test name by the instantiation below.
    const char* name;
    bool http;             // tinyproxy, else danted
    bool proxyWantsLogin;  // the proxy is set up to require the password
    int type;              // "ProxyType"
    bool auth;             // "ProxyAuth"
    const char* password;  // "ProxyPassword"
    const char* error;     // "" when the message must arrive
};

// Test names and failure messages show the case's name.
void PrintTo(const ProxyCase& c, std::ostream* out) {
    *out << c.name;
}

class IcqThroughProxyTest : public IcqSenderE2eTest,
                            public ::testing::WithParamInterface<ProxyCase> {};

TEST_P(IcqThroughProxyTest, DeliversOrReportsTheProxysRefusal) {
    const ProxyCase& c = GetParam();
    if (c.http ? !HttpProxyPeer::Available() : !SocksProxyPeer::Available()) {
        GTEST_SKIP() << "proxy program not installed";
    }
    std::unique_ptr<test::peers::ProxyPeer> proxy;
    if (c.http) {
        // The HTTP proxy is given the peer's login and BOS ports; the SOCKS proxy takes only the
        // login setting.
        proxy = std::make_unique<HttpProxyPeer>(std::vector<int>{peer.LoginPort(), peer.BosPort()},
                                                c.proxyWantsLogin);
    } else {
        proxy = std::make_unique<SocksProxyPeer>(c.proxyWantsLogin);
    }
    ASSERT_TRUE(proxy->Started()) << proxy->Log();

    IcqRequest request = Request();
    // Aggregate order: type, auth, host, port, user, password.
    request.account.proxy = {c.type,    c.auth, "127.0.0.1", proxy->Port(), test::peers::kProxyUser,
                             c.password};
    std::string error = SendAndWait(request);
    // An empty expected error means the message must arrive.
    if (*c.error == '\0') {
        EXPECT_EQ(error, "") << proxy->Log();
        std::vector<DeliveredMessage> delivered = peer.Delivered();
        ASSERT_EQ(delivered.size(), 1u);
        EXPECT_EQ(delivered[0].recipient, kRecipient);
        EXPECT_EQ(delivered[0].text, "Utility Fail(Immediate)");
        // Both connections went through the proxy, not around it.
        EXPECT_TRUE(proxy->Relayed(peer.LoginPort())) << proxy->Log();
        EXPECT_TRUE(proxy->Relayed(peer.BosPort())) << proxy->Log();
    } else {
        // Only a prefix is compared, since refusal texts such as "HTTP proxy refused: " are
        // followed by more detail.
        EXPECT_EQ(error.substr(0, std::string(c.error).size()), c.error) << error;
        EXPECT_TRUE(peer.Delivered().empty());
    }
}

const char* kRight = test::peers::kProxyPassword;

// As the case names show, type 2 is SOCKS5, 1 is SOCKS4, 3 is HTTPS CONNECT and 4 is HTTP CONNECT.
// The last argument names each test after its case.
INSTANTIATE_TEST_SUITE_P(
    Proxies, IcqThroughProxyTest,
    ::testing::Values(ProxyCase{"Socks5", false, false, 2, false, "", ""},
                      ProxyCase{"Socks5WithPassword", false, true, 2, true, kRight, ""},
                      ProxyCase{"Socks5WrongPassword", false, true, 2, true, "wrong",
                                "SOCKS5 proxy refused the user name or password"},
                      ProxyCase{"Socks5PasswordNotConfigured", false, true, 2, false, "",
                                "SOCKS5 proxy accepted none of the offered authentication methods"},
                      ProxyCase{"Socks4", false, false, 1, false, "", ""},
                      ProxyCase{"HttpsConnect", true, false, 3, false, "", ""},
                      ProxyCase{"HttpConnectWithPassword", true, true, 4, true, kRight, ""},
                      ProxyCase{"HttpConnectWrongPassword", true, true, 4, true, "wrong",
                                "HTTP proxy refused: "}),
    [](const ::testing::TestParamInfo<ProxyCase>& param) { return param.param.name; });

}  // namespace
}  // namespace qv
