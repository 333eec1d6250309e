#include "notify/smtp_recipient_replies.h"

#include <gtest/gtest.h>
#include <ostream>

namespace qv {

void PrintTo(const RecipientReply& answer, std::ostream* out) {
    *out << "{" << answer.address << ", " << answer.reply << "}";
}

namespace {

// One piece of a conversation as the client logs it: bytes it sent or bytes it received.
struct Step {
    bool sent;
    std::string bytes;
};

Step C(std::string bytes) {
    return {true, std::move(bytes)};
}
Step S(std::string bytes) {
    return {false, std::move(bytes)};
}

SmtpRecipientReplies Follow(const std::vector<Step>& conversation) {
    SmtpRecipientReplies replies;
    for (const Step& step : conversation) {
        if (step.sent) {
            replies.Sent(step.bytes);
        } else {
            replies.Received(step.bytes);
        }
    }
    return replies;
}

TEST(SmtpRecipientReplies, PairsEachRecipientWithTheFinalLineOfItsReply) {
    struct Case {
        const char* name;
        std::vector<Step> conversation;
        std::vector<RecipientReply> answered;
    } cases[] = {
        {"whole conversation with a refused recipient",
         {S("220-mail.example.org ESMTP\r\n"), S("220 welcome\r\n"), C("EHLO client\r\n"),
          S("250-mail.example.org\r\n"), S("250-PIPELINING\r\n"), S("250 HELP\r\n"),
          C("MAIL FROM:<ups@example.org>\r\n"), S("250 OK\r\n"), C("RCPT TO:<ops@example.org>\r\n"),
          S("250 OK\r\n"), C("RCPT TO:<nobody@example.org>\r\n"), S("550 5.1.1 No such user\r\n"),
          C("DATA\r\n"), S("354 End data with <CR><LF>.<CR><LF>\r\n"),
          // The answer to the end of the data has no command waiting for it.
          S("250 Message accepted\r\n"), C("QUIT\r\n"), S("221 Bye\r\n")},
         {{"ops@example.org", "250 OK"}, {"nobody@example.org", "550 5.1.1 No such user"}}},
        {"multi-line refusal, then an acceptance",
         {C("RCPT TO:<gone@example.org>\r\n"), S("550-5.1.1 The mailbox\r\n"),
          S("550-5.1.1 does not exist\r\n"), S("550 5.1.1 No such user here\r\n"),
          C("RCPT TO:<ops@example.org>\r\n"), S("250 2.1.5 Ok\r\n")},
         {{"gone@example.org", "550 5.1.1 No such user here"},
          {"ops@example.org", "250 2.1.5 Ok"}}},
        {"a reply of its code alone",
         {C("RCPT TO:<ops@example.org>\r\n"), S("250\r\n")},
         {{"ops@example.org", "250"}}},
        {"bytes in pieces across line ends",
         {C("RCPT TO:<ops@exa"), C("mple.org>\r\nRCPT TO:<b"), C("oss@example.org>\r\n"), S("25"),
          S("0 OK\r\n452-4.5.3 Too many\r"), S("\n452 4.5.3 recipients\r\n")},
         {{"ops@example.org", "250 OK"}, {"boss@example.org", "452 4.5.3 recipients"}}},
        {"commands pipelined before their replies",
         {C("MAIL FROM:<ups@example.org>\r\nRCPT TO:<a@example.org>\r\n"
            "RCPT TO:<b@example.org>\r\nDATA\r\n"),
          S("250 OK\r\n550 No such user\r\n250 OK\r\n354 Go ahead\r\n")},
         {{"a@example.org", "550 No such user"}, {"b@example.org", "250 OK"}}},
        {"bare line feeds, lower case and parameters after the address",
         {C("rcpt to:<far@example.org> NOTIFY=NEVER\n"), S("251 User not local; will forward\n")},
         {{"far@example.org", "251 User not local; will forward"}}},
        {"a login exchange before the recipients",
         {C("AUTH LOGIN\r\n"), S("334 VXNlcm5hbWU6\r\n"), C("dXBz\r\n"), S("334 UGFzc3dvcmQ6\r\n"),
          C("c2VjcmV0\r\n"), S("235 Authentication successful\r\n"),
          C("MAIL FROM:<ups@example.org>\r\n"), S("250 OK\r\n"), C("RCPT TO:<ops@example.org>\r\n"),
          S("553 5.7.1 Relaying denied\r\n")},
         {{"ops@example.org", "553 5.7.1 Relaying denied"}}},
        {"an empty line sent takes no reply",
         {C("\r\n"), C("RCPT TO:<ops@example.org>\r\n"), S("250 OK\r\n")},
         {{"ops@example.org", "250 OK"}}},
        {"a line that is no reply is passed over",
         {C("RCPT TO:<ops@example.org>\r\n"), S("hello there\r\n"), S("25\r\n"), S("550 No\r\n")},
         {{"ops@example.org", "550 No"}}},
        {"the connection ends before the answer",
         {C("RCPT TO:<ops@example.org>\r\n"), C("RCPT TO:<boss@example.org>\r\n"), S("250 OK\r\n"),
          S("250 O")},
         {{"ops@example.org", "250 OK"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Follow(c.conversation).Answered(), c.answered) << c.name;
    }
}

TEST(SmtpRecipientReplies, RefusedAreTheAnswersOutsideTwoHundred) {
    SmtpRecipientReplies replies = Follow({
        C("RCPT TO:<a@example.org>\r\n"),
        S("250 OK\r\n"),
        C("RCPT TO:<b@example.org>\r\n"),
        S("450 4.2.1 Mailbox busy\r\n"),
        C("RCPT TO:<c@example.org>\r\n"),
        S("251 Forwarded\r\n"),
        C("RCPT TO:<d@example.org>\r\n"),
        S("550 5.1.1 No such user\r\n"),
    });
    EXPECT_EQ(replies.Refused(),
              (std::vector<RecipientReply>{{"b@example.org", "450 4.2.1 Mailbox busy"},
                                           {"d@example.org", "550 5.1.1 No such user"}}));
    EXPECT_EQ(replies.Answered().size(), 4u);
}

}  // namespace
}  // namespace qv
