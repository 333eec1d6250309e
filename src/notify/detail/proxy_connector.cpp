/*
 * Opens a TCP path to a server, directly or through a proxy: ConnectThroughProxy checks the target
 * name, maps the configured type to a ProxyKind, connects to the proxy and runs the matching
 * handshake, after which the same socket carries the server's own bytes. Each handshake writes a
 * request, reads fixed-size or delimited replies with ReadExactly and turns every refusal into
 * FailStep. `stage` is updated before each waiting phase so that a timeout can report which one
 * stalled.
 */
#include "notify/detail/proxy_connector.h"

#include "notify/detail/tcp_steps.h"
#include "notify/proxy_handshake.h"
#include "shared/text.h"

#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>

namespace qv {

namespace {

constexpr int kDefaultProxyPort = 8080;
constexpr std::string_view kProxy = "the proxy";

// GCC 12 mishandles some temporaries inside co_await expressions (a conditional operand, a
// string built in the argument list), so every request and reply is a named local here.
asio::awaitable<void> Socks4Connect(asio::ip::tcp::socket& socket,
                                    asio::ip::tcp::resolver& resolver, const ProxySettings& proxy,
                                    const std::string& host, int port) {
    // SOCKS4 carries an IPv4 address only: the target is resolved here.
    std::error_code error;
    const std::string service = std::to_string(port);
    // Limiting the lookup to IPv4 makes the to_v4() call below valid for the first result.
    auto targets = co_await resolver.async_resolve(
        asio::ip::tcp::v4(), host, service, asio::redirect_error(asio::use_awaitable, error));
    // An empty result without an error also fails; the resolver's message is appended only when
    // there is one.
    if (error || targets.empty()) {
        FailStep("cannot resolve " + host + " for the SOCKS4 proxy" +
                 (error ? ": " + error.message() : std::string()));
    }
    const auto address = targets.begin()->endpoint().address().to_v4().to_bytes();
    // Without ProxyAuth the user id goes out empty.
    const std::string userId = proxy.auth ? proxy.user : std::string();
    const std::string request = Socks4Request(address, static_cast<uint16_t>(port), userId);
    co_await WriteAll(socket, request, kProxy);
    const std::string reply = co_await ReadExactly(socket, kSocks4ReplySize, kProxy);
    if (std::string refused = Socks4ReplyError(reply); !refused.empty()) {
        FailStep(refused);
    }
}

asio::awaitable<void> Socks5Connect(asio::ip::tcp::socket& socket, const ProxySettings& proxy,
                                    const std::string& host, int port) {
    // Built before any byte is sent, so a name that is too long fails without contacting the
    // proxy.
    const auto connect = Socks5ConnectRequest(host, static_cast<uint16_t>(port));
    if (!connect) {
        FailStep("server name too long for a SOCKS5 proxy: " + host);
    }
    const std::string greeting = Socks5Greeting(proxy.auth);
    co_await WriteAll(socket, greeting, kProxy);
    const std::string choice = co_await ReadExactly(socket, kSocks5ChoiceSize, kProxy);
    const auto method = Socks5Choice(choice);
    if (!method) {
        FailStep("SOCKS5 proxy accepted none of the offered authentication methods");
    }
    // A proxy can pick the password method whatever was offered; without credentials this fails
    // instead of sending empty ones.
    if (*method == kSocks5Password) {
        if (!proxy.auth) {
            FailStep("SOCKS5 proxy asks for a user name and password");
        }
        const auto login = Socks5PasswordRequest(proxy.user, proxy.password);
        if (!login) {
            FailStep("proxy user name or password longer than 255 bytes");
        }
        co_await WriteAll(socket, *login, kProxy);
        const std::string verdict = co_await ReadExactly(socket, kSocks5PasswordReplySize, kProxy);
        if (!Socks5PasswordAccepted(verdict)) {
            FailStep("SOCKS5 proxy refused the user name or password");
        }
    } else if (*method != kSocks5NoAuth) {
        FailStep("SOCKS5 proxy chose an authentication method that was not offered");
    }
    co_await WriteAll(socket, *connect, kProxy);
    // The head comes first because the length of the bound address in the reply varies;
    // head.remaining bytes are then read and dropped, so the server's first bytes are not taken
    // for part of the proxy's reply.
    const std::string replyHead = co_await ReadExactly(socket, kSocks5ReplyHeadSize, kProxy);
    const Socks5ReplyHead head = ParseSocks5ReplyHead(replyHead);
    if (!head.error.empty()) {
        FailStep(head.error);
    }
    co_await ReadExactly(socket, head.remaining, kProxy);
}

asio::awaitable<void> HttpConnect(asio::ip::tcp::socket& socket, const ProxySettings& proxy,
                                  const std::string& host, int port) {
    const std::string request =
        HttpConnectRequest(host, port, proxy.auth, proxy.user, proxy.password);
    co_await WriteAll(socket, request, kProxy);
    // Byte by byte, so that nothing the server sends after the proxy's head is taken away.
    std::string head;
    // Ends once the last four bytes are CRLF CRLF: a head "HTTP/1.1 200 OK\r\n\r\n" ends after its
    // 19th byte. The size check stops a head that reaches kHttpHeadLimit bytes without that
    // ending.
    while (head.size() < 4 || head.compare(head.size() - 4, 4, "\r\n\r\n") != 0) {
        if (head.size() >= kHttpHeadLimit) {
            FailStep("HTTP proxy answered with an endless head");
        }
        const std::string byte = co_await ReadExactly(socket, 1, kProxy);
        head += byte;
    }
    if (std::string refused = HttpConnectError(head); !refused.empty()) {
        FailStep(refused);
    }
}

}  // namespace

// Types 3 and 4 both map to HTTP CONNECT; 0 and every other value mean a direct connection.
ProxyKind ProxyKindOf(int type) {
    switch (type) {
        case 1:
            return ProxyKind::Socks4;
        case 2:
            return ProxyKind::Socks5;
        case 3:
        case 4:
            return ProxyKind::HttpConnect;
        default:
            return ProxyKind::None;
    }
}

int PortOr(std::string_view text, int fallback) {
    auto number = ParseInt(Trim(text));
    // Whitespace is trimmed first, so " 1080 " gives 1080, while "0" or "70000" give `fallback`.
    return number && *number >= 1 && *number <= 65535 ? *number : fallback;
}

asio::awaitable<void> ConnectThroughProxy(asio::ip::tcp::socket& socket,
                                          asio::ip::tcp::resolver& resolver,
                                          const ProxySettings& proxy, const std::string& host,
                                          int port, std::string_view peer, std::string& stage) {
    // The target name is checked on the direct path too, before any network step.
    if (!ValidProxyTarget(host))
        FailStep("invalid server name: " + host);
    ProxyKind kind = ProxyKindOf(proxy.type);
    if (kind == ProxyKind::None) {
        stage = "connecting to " + std::string(peer);
        co_await ConnectTcp(socket, resolver, host, port, peer);
        co_return;
    }
    std::string proxyHost = Trim(proxy.host);
    // A proxy type set with a blank server fails here instead of connecting anywhere.
    if (proxyHost.empty())
        FailStep("no proxy server set");
    stage = "connecting to the proxy";
    // A port text outside 1 to 65535 falls back to 8080.
    const int proxyPort = PortOr(proxy.port, kDefaultProxyPort);
    co_await ConnectTcp(socket, resolver, proxyHost, proxyPort, kProxy);
    stage = "proxy handshake for " + std::string(peer);
    switch (kind) {
        case ProxyKind::Socks4:
            co_await Socks4Connect(socket, resolver, proxy, host, port);
            break;
        case ProxyKind::Socks5:
            co_await Socks5Connect(socket, proxy, host, port);
            break;
        // Only HttpConnect reaches here, since None returned above.
        default:
            co_await HttpConnect(socket, proxy, host, port);
            break;
    }
}

}  // namespace qv
