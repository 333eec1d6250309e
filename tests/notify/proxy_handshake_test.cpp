#include "notify/proxy_handshake.h"
#include "notify/detail/proxy_connector.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

using namespace std::string_literals;

TEST(ProxySettingsText, KindsAndPorts) {
    struct Kind {
        int type;
        ProxyKind kind;
    } kinds[] = {{0, ProxyKind::None},        {1, ProxyKind::Socks4},      {2, ProxyKind::Socks5},
                 {3, ProxyKind::HttpConnect}, {4, ProxyKind::HttpConnect}, {5, ProxyKind::None},
                 {-1, ProxyKind::None}};
    for (const auto& k : kinds)
        EXPECT_EQ(ProxyKindOf(k.type), k.kind) << k.type;

    struct Port {
        const char* text;
        int expected;
    } ports[] = {{"1080", 1080}, {" 3128 ", 3128}, {"", 8080},       {"http", 8080},
                 {"0", 8080},    {"65536", 8080},  {"65535", 65535}, {"-1", 8080}};
    for (const auto& p : ports)
        EXPECT_EQ(PortOr(p.text, 8080), p.expected) << p.text;
}

TEST(ValidProxyTarget, RefusesNamesThatCouldChangeTheRequest) {
    EXPECT_TRUE(ValidProxyTarget("login.example.com"));
    EXPECT_TRUE(ValidProxyTarget("::1"));
    for (const char* bad : {"", "a b", "a\r\nX-Injected: 1", "a\tb", "a\x7f"}) {
        EXPECT_FALSE(ValidProxyTarget(bad)) << bad;
    }
}

TEST(Socks4, RequestAndReply) {
    EXPECT_EQ(Socks4Request({127, 0, 0, 1}, 5190, "bob"),
              "\x04\x01\x14\x46\x7F\x00\x00\x01"
              "bob\0"s);
    EXPECT_EQ(Socks4Request({10, 1, 2, 3}, 80, ""), "\x04\x01\x00\x50\x0A\x01\x02\x03\x00"s);

    struct Case {
        std::string reply;
        const char* error;
    } cases[] = {
        {"\x00\x5A\x00\x00\x00\x00\x00\x00"s, ""},
        {"\x00\x5B\x00\x00\x00\x00\x00\x00"s, "SOCKS4 proxy refused the connection"},
        {"\x00\x5C\x00\x00\x00\x00\x00\x00"s,
         "SOCKS4 proxy refused: it could not reach the identification service"},
        {"\x00\x5D\x00\x00\x00\x00\x00\x00"s, "SOCKS4 proxy refused the user id"},
        {"\x05\x5A\x00\x00\x00\x00\x00\x00"s, "the proxy did not answer as a SOCKS4 proxy"},
        {"\x00\x5A"s, "the proxy did not answer as a SOCKS4 proxy"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Socks4ReplyError(c.reply), c.error) << static_cast<int>(c.reply[1]);
    }
}

TEST(Socks5, GreetingChoiceAndLogin) {
    EXPECT_EQ(Socks5Greeting(false), "\x05\x01\x00"s);
    EXPECT_EQ(Socks5Greeting(true), "\x05\x02\x00\x02"s);

    EXPECT_EQ(Socks5Choice("\x05\x00"s), kSocks5NoAuth);
    EXPECT_EQ(Socks5Choice("\x05\x02"s), kSocks5Password);
    EXPECT_FALSE(Socks5Choice("\x05\xFF"s)) << "no acceptable method";
    EXPECT_FALSE(Socks5Choice("\x04\x00"s)) << "not SOCKS5";
    EXPECT_FALSE(Socks5Choice("\x05"s));

    EXPECT_EQ(Socks5PasswordRequest("bob", "pw"),
              "\x01\x03"
              "bob"
              "\x02"
              "pw"s);
    EXPECT_EQ(Socks5PasswordRequest("", ""), "\x01\x00\x00"s);
    EXPECT_FALSE(Socks5PasswordRequest(std::string(256, 'u'), "pw"));
    EXPECT_FALSE(Socks5PasswordRequest("bob", std::string(256, 'p')));
    EXPECT_TRUE(Socks5PasswordRequest(std::string(255, 'u'), std::string(255, 'p')));

    EXPECT_TRUE(Socks5PasswordAccepted("\x01\x00"s));
    EXPECT_FALSE(Socks5PasswordAccepted("\x01\x01"s));
    EXPECT_FALSE(Socks5PasswordAccepted("\x01"s));
}

TEST(Socks5, ConnectRequestCarriesAddressesAsTheyAreAndNamesForTheProxy) {
    EXPECT_EQ(Socks5ConnectRequest("127.0.0.1", 5190), "\x05\x01\x00\x01\x7F\x00\x00\x01\x14\x46"s);
    EXPECT_EQ(Socks5ConnectRequest("::1", 443),
              "\x05\x01\x00\x04"s + std::string(15, '\0') + "\x01\x01\xBB"s);
    EXPECT_EQ(Socks5ConnectRequest("login.example.com", 5190),
              "\x05\x01\x00\x03\x11"
              "login.example.com"
              "\x14\x46"s);
    EXPECT_TRUE(Socks5ConnectRequest(std::string(255, 'h'), 1));
    EXPECT_FALSE(Socks5ConnectRequest(std::string(256, 'h'), 1));
}

TEST(Socks5, ReplyHeadTellsWhatIsLeftToRead) {
    struct Case {
        std::string head;
        const char* error;
        size_t remaining;
    } cases[] = {
        {"\x05\x00\x00\x01\x7F"s, "", 5},
        {"\x05\x00\x00\x04\x00"s, "", 17},
        {"\x05\x00\x00\x03\x09"s, "", 11},
        {"\x05\x05\x00\x01\x00"s, "SOCKS5 proxy: connection refused", 0},
        {"\x05\x02\x00\x01\x00"s, "SOCKS5 proxy: connection not allowed by ruleset", 0},
        {"\x05\x63\x00\x01\x00"s, "SOCKS5 proxy: unknown error", 0},
        {"\x05\x00\x00\x09\x00"s, "SOCKS5 proxy answered with an unknown address type", 0},
        {"\x04\x00\x00\x01\x00"s, "the proxy did not answer as a SOCKS5 proxy", 0},
        {"\x05\x00"s, "the proxy did not answer as a SOCKS5 proxy", 0},
    };
    for (const auto& c : cases) {
        Socks5ReplyHead head = ParseSocks5ReplyHead(c.head);
        EXPECT_EQ(head.error, c.error);
        if (head.error.empty()) {
            EXPECT_EQ(head.remaining, c.remaining);
        }
    }
}

TEST(HttpConnect, RequestWithAndWithoutBasicAuthentication) {
    EXPECT_EQ(HttpConnectRequest("127.0.0.1", 5190, false, "ignored", "ignored"),
              "CONNECT 127.0.0.1:5190 HTTP/1.1\r\nHost: 127.0.0.1:5190\r\n\r\n");
    // base64("proxyuser:proxy-secret")
    EXPECT_EQ(HttpConnectRequest("login.example.com", 443, true, "proxyuser", "proxy-secret"),
              "CONNECT login.example.com:443 HTTP/1.1\r\nHost: login.example.com:443\r\n"
              "Proxy-Authorization: Basic cHJveHl1c2VyOnByb3h5LXNlY3JldA==\r\n\r\n");
    EXPECT_EQ(HttpConnectRequest("::1", 5190, false, "", ""),
              "CONNECT [::1]:5190 HTTP/1.1\r\nHost: [::1]:5190\r\n\r\n");
}

TEST(HttpConnect, OnlyA2xxStatusOpensTheTunnel) {
    struct Case {
        const char* head;
        const char* error;
    } cases[] = {
        {"HTTP/1.1 200 Connection established\r\n\r\n", ""},
        {"HTTP/1.0 200 OK\r\nProxy-agent: x\r\n\r\n", ""},
        {"HTTP/1.1 407 Proxy Authentication Required\r\nX: y\r\n\r\n",
         "HTTP proxy refused: HTTP/1.1 407 Proxy Authentication Required"},
        {"HTTP/1.1 403 Access violation\r\n\r\n",
         "HTTP proxy refused: HTTP/1.1 403 Access violation"},
        {"HTTP/1.1 2xx Odd\r\n\r\n", "HTTP proxy refused: HTTP/1.1 2xx Odd"},
        {"HTTP/1.1\r\n\r\n", "HTTP proxy refused: HTTP/1.1"},
        {"SSH-2.0-OpenSSH\r\n\r\n", "the proxy did not answer as an HTTP proxy"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HttpConnectError(c.head), c.error) << c.head;
}

}  // namespace
}  // namespace qv
