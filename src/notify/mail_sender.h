#pragma once

#include "notify/accounts.h"
#include "notify/smtp_recipient_replies.h"
#include "platform/scheduler.h"

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace qv {

// One alert mail with the account it goes through.
struct MailRequest {
    SmtpAccount account;
    std::string email;    // the event's "Email": the To header and the recipients
    std::string subject;  // the event's "Subject"
    std::string body;     // the event's "Message1"
};

// How long one conversation may take.
struct MailLimits {
    std::chrono::seconds connect{30};
    std::chrono::seconds whole{120};
};

// The port of a "SMTPPort" text: a decimal number from 1 to 65535, else a TCP service name
// from the services database ("smtp" gives 25); nothing when it is neither.
std::optional<int> SmtpPortNumber(std::string_view port);

// The login options handed to libcurl for a "SMTPAuth" value; nullptr for 0 (no login).
const char* SmtpLoginOptions(int auth);

// The URL of the server: "smtps://" for port 465 (TLS from the first byte), else "smtp://"
// (STARTTLS when the server offers it). Nothing when the host name is empty or holds a
// character that would change the URL's meaning.
std::optional<std::string> SmtpUrl(std::string_view host, int port);

// How a mail ended.
struct MailResult {
    std::string error;                    // empty when the server took the mail
    std::vector<RecipientReply> refused;  // the recipients the server refused, in order
};

// What went wrong with a mail, one text per line of the log: each refused recipient
// ("recipient ADDRESS refused: REPLY"), then the error. Empty when all went well.
std::vector<std::string> MailErrors(const MailResult& result);

// Sends alert mails over SMTP (libcurl) on a worker thread, so that the caller's loop never
// waits for the network. Mails go out one conversation at a time in the order given; up to
// kQueueLimit wait behind the one under way. A mail goes to every recipient the server
// accepts and fails only when it accepts none. The result comes back on the caller's loop
// through the scheduler.
class MailSender {
  public:
    using Done = std::function<void(MailResult result)>;

    // How many mails may wait behind the one under way.
    static constexpr size_t kQueueLimit = 64;

    explicit MailSender(Scheduler& loop, MailLimits limits = {});
    // Stops a conversation under way (libcurl is woken at once) and waits briefly for its
    // thread; drops the mails waiting. No `done` of theirs is called.
    ~MailSender();
    MailSender(const MailSender&) = delete;
    MailSender& operator=(const MailSender&) = delete;

    // Queues a mail. With kQueueLimit mails already waiting it fails with
    // "SMTP component busy"; a request that cannot be sent fails at once. `done` is always
    // called later on the loop, never from inside Send.
    void Send(const MailRequest& request, Done done);

    // A mail is under way or waiting.
    bool Busy() const { return m_transfer != nullptr || !m_waiting.empty(); }

  private:
    struct Transfer;
    struct Link;
    struct Waiting {
        std::shared_ptr<Transfer> transfer;
        Done done;
    };

    // The conversation of a request, ready to run; null with `error` telling why when the
    // request cannot be sent.
    std::shared_ptr<Transfer> Prepare(const MailRequest& request, std::string& error) const;
    // Starts the oldest waiting mail when none is under way.
    void StartNext();
    void Fail(Done done, std::string error);
    void Finish(MailResult result);

    MailLimits m_limits;
    std::shared_ptr<Link> m_link;          // how the worker reaches the sender and its loop
    std::shared_ptr<Transfer> m_transfer;  // the conversation under way
    std::thread m_worker;
    Done m_done;
    std::deque<Waiting> m_waiting;  // oldest first
};

}  // namespace qv
