#pragma once

#include "notify/detail/proxy_connector.h"
#include "notify/icq_sender.h"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <chrono>
#include <memory>
#include <string>

namespace qv {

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
