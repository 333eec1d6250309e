#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The server's answer to one RCPT TO.
struct RecipientReply {
    std::string address;  // as the command named it, without the angle brackets
    std::string reply;    // the reply's final line, e.g. "550 5.1.1 No such user"

    // A 2xx reply: the server takes mail for this recipient (RFC 5321 4.2.1).
    bool Accepted() const { return !reply.empty() && reply[0] == '2'; }

    bool operator==(const RecipientReply&) const = default;
};

// Follows an SMTP conversation as the client logs it (the command lines it sent, the reply
// lines it received) and pairs every RCPT TO with the final line of the server's reply to it.
// A server answers commands in the order they were sent (RFC 5321 4.1.1.1, RFC 2920 3), so
// each final reply line belongs to the oldest command still unanswered; a reply with no
// command waiting (the greeting, the answer to the end of the mail data) belongs to none.
class SmtpRecipientReplies {
  public:
    // Bytes of commands as sent: several lines or part of one.
    void Sent(std::string_view bytes);
    // Bytes of replies as received: likewise.
    void Received(std::string_view bytes);

    // Every RCPT TO answered so far, in the order sent.
    const std::vector<RecipientReply>& Answered() const { return m_answered; }
    // The answered ones the server refused.
    std::vector<RecipientReply> Refused() const;

  private:
    void Command(std::string_view line);
    void Reply(std::string_view line);

    std::string m_sentPart;      // a command line not ended yet
    std::string m_receivedPart;  // a reply line not ended yet
    // The commands still unanswered, oldest first: the address of a RCPT TO, else nothing.
    std::deque<std::optional<std::string>> m_unanswered;
    std::vector<RecipientReply> m_answered;
};

}  // namespace qv
