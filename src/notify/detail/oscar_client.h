#pragma once

#include "notify/detail/proxy_connector.h"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <chrono>
#include <memory>
#include <string>

namespace qv {

// One instant message with the account it goes through ("ICQ..." and "Proxy..." settings,
// passwords decrypted).
struct IcqRequest {
    std::string server;    // "ICQServer": the login server
    std::string port;      // "ICQPort": decimal, 5190 when it is not a number
    std::string uin;       // "ICQUIN": the sending account's number
    std::string password;  // "ICQPassword"
    ProxySettings proxy;
    std::string recipient;  // the event's "UIN"
    std::string text;       // the event's "Message2"
};

struct IcqLimits {
    // From the start until the session is ready; when it runs out nothing is sent.
    std::chrono::milliseconds login{10000};
    // From sending the message until the server acknowledges it.
    std::chrono::milliseconds acknowledge{10000};
};

// The network objects of one conversation and its deadline, which closes them.
struct OscarSession : std::enable_shared_from_this<OscarSession> {
    explicit OscarSession(const asio::any_io_executor& executor);

    // Closes the session `limit` from now unless the deadline is set again or cancelled.
    void SetDeadline(std::chrono::milliseconds limit);
    void CancelDeadline();
    // Closes the socket and cancels a name lookup: the pending step fails at once.
    void Abort();
    // The text for a conversation that failed with `error`: the timeout when the deadline
    // ended it, else the error itself.
    std::string FailureText(const std::string& error) const;

    asio::ip::tcp::socket socket;
    asio::ip::tcp::resolver resolver;
    asio::steady_timer deadline;
    std::string stage = "starting";  // where the conversation is, for the timeout's text
    bool loggedIn = false;
    bool timedOut = false;
};

// Logs in with MD5 on the login server, signs on to the messaging server it names (both
// through the proxy), sends the text to the recipient and waits for the server's
// acknowledgement. Throws std::runtime_error with the reason.
asio::awaitable<void> SendOverOscar(OscarSession& session, const IcqRequest& request,
                                    const IcqLimits& limits);

}  // namespace qv
