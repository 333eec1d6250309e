#pragma once

#include "notify/detail/oscar_client.h"

#include <asio/awaitable.hpp>
#include <asio/io_context.hpp>
#include <functional>
#include <memory>
#include <string>

namespace qv {

// Sends instant messages over the OSCAR protocol on the caller's asio loop, one conversation
// at a time in the order asked, each in a session of its own (log in, send, sign off). Nothing
// blocks the loop: the login limit is a timer. The result comes back on the loop: an empty
// text once the server has acknowledged the message, else the error ("login timed out ...",
// "login refused: ...", a network error).
class IcqSender {
  public:
    using Done = std::function<void(std::string error)>;

    explicit IcqSender(asio::io_context& io, IcqLimits limits = {});
    // Closes the conversation under way and drops the waiting ones; their `done` is never
    // called.
    ~IcqSender();
    IcqSender(const IcqSender&) = delete;
    IcqSender& operator=(const IcqSender&) = delete;

    // Queues a message; `done` is called later on the loop, never from inside Send.
    void Send(const IcqRequest& request, Done done);

  private:
    struct State;
    // Works through the queue; a Send while it runs joins the queue.
    static asio::awaitable<void> Run(std::shared_ptr<State> state);

    std::shared_ptr<State> m_state;
};

}  // namespace qv
