#include "notify/smtp_recipient_replies.h"

#include "shared/text.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace qv {

namespace {

constexpr std::string_view kRecipientCommand = "RCPT TO:";

// Appends `bytes` to `part` and hands every whole line to `onLine` without its CR LF (or LF);
// what follows the last line break stays in `part`.
template <typename OnLine>
void TakeLines(std::string& part, std::string_view bytes, OnLine onLine) {
    part.append(bytes);
    size_t start = 0;
    for (size_t end = part.find('\n'); end != std::string::npos; end = part.find('\n', start)) {
        std::string_view line(part.data() + start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        onLine(line);
        start = end + 1;
    }
    part.erase(0, start);
}

// "250-..." goes on to a further line, "250 ..." or a bare "250" ends the reply
// (RFC 5321 4.2.1).
bool IsFinalReplyLine(std::string_view line) {
    if (line.size() < 3 || !std::all_of(line.begin(), line.begin() + 3, [](char c) {
            return std::isdigit(static_cast<unsigned char>(c));
        })) {
        return false;
    }
    return line.size() == 3 || line[3] != '-';
}

// The mailbox of "RCPT TO:<mailbox>", also when parameters follow the brackets.
std::string RecipientOf(std::string_view command) {
    std::string_view path = command.substr(kRecipientCommand.size());
    size_t open = path.find('<');
    size_t close = path.rfind('>');
    if (open != std::string_view::npos && close != std::string_view::npos && close > open)
        path = path.substr(open + 1, close - open - 1);
    return Trim(path);
}

}  // namespace

void SmtpRecipientReplies::Sent(std::string_view bytes) {
    TakeLines(m_sentPart, bytes, [this](std::string_view line) { Command(line); });
}

void SmtpRecipientReplies::Received(std::string_view bytes) {
    TakeLines(m_receivedPart, bytes, [this](std::string_view line) { Reply(line); });
}

std::vector<RecipientReply> SmtpRecipientReplies::Refused() const {
    std::vector<RecipientReply> refused;
    std::copy_if(m_answered.begin(), m_answered.end(), std::back_inserter(refused),
                 [](const RecipientReply& answer) { return !answer.Accepted(); });
    return refused;
}

void SmtpRecipientReplies::Command(std::string_view line) {
    // An empty line is no command and gets no reply.
    if (line.empty())
        return;
    if (IStartsWith(line, kRecipientCommand)) {
        m_unanswered.emplace_back(RecipientOf(line));
    } else {
        m_unanswered.emplace_back();
    }
}

void SmtpRecipientReplies::Reply(std::string_view line) {
    if (!IsFinalReplyLine(line) || m_unanswered.empty())
        return;
    std::optional<std::string> recipient = std::move(m_unanswered.front());
    m_unanswered.pop_front();
    if (recipient)
        m_answered.push_back({std::move(*recipient), std::string(line)});
}

}  // namespace qv
