#pragma once

#include "notify/accounts.h"
#include "platform/scheduler.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace qv {

// One instant message with the account it goes through.
struct IcqRequest {
    IcqAccount account;
    std::string recipient;  // the event's "UIN"
    std::string text;       // the event's "Message2"
};

struct IcqLimits {
    // From the start until the session is ready; when it runs out nothing is sent.
    std::chrono::milliseconds login{10000};
    // From sending the message until the server acknowledges it.
    std::chrono::milliseconds acknowledge{10000};
};

// Sends instant messages over the OSCAR protocol, one conversation at a time in the order
// asked, each in a session of its own (log in, send, sign off). The network work runs on a
// worker thread of the sender's own, started by the first message, so the caller's loop never
// waits for it; the login limit is a timer there. The result comes back on the caller's loop
// through the scheduler: an empty text once the server has acknowledged the message, else the
// error ("login timed out ...", "login refused: ...", a network error).
class IcqSender {
  public:
    using Done = std::function<void(std::string error)>;

    explicit IcqSender(Scheduler& loop, IcqLimits limits = {});
    // Closes the conversation under way, drops the waiting ones and waits for the worker.
    // No `done` is called afterwards, not even one already handed to the loop.
    ~IcqSender();
    IcqSender(const IcqSender&) = delete;
    IcqSender& operator=(const IcqSender&) = delete;

    // Queues a message; `done` is called later on the loop, never from inside Send.
    void Send(const IcqRequest& request, Done done);

  private:
    struct Worker;

    Scheduler& m_loop;
    IcqLimits m_limits;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);  // read on the loop only
    std::unique_ptr<Worker> m_worker;
};

}  // namespace qv
