/*
 * Checks the pure functions that turn an alert into an SMTP message. They split the recipient
 * list, take each envelope address, cut the body into lines, clean header values, encode non-ASCII
 * subjects as encoded words and format the date. MailMessageTest builds whole messages from a
 * MailContent and splits them with LinesOf, so every check also proves that each line ends in CR
 * LF with no bare line break inside. DecodeWords reverses EncodeSubject, so the encoding is
 * checked by the bytes it carries.
 */
#include "notify/mail_message.h"
#include "shared/base64.h"

#include <gtest/gtest.h>
#include <algorithm>

namespace qv {
namespace {

using Lines = std::vector<std::string>;

TEST(SplitRecipients, SplitsAtCommasAndSemicolonsOutsideQuotes) {
    // Separators inside double quotes don't split. Blanks and tabs around items are trimmed, and
    // empty items are dropped. A quote that never closes keeps the rest of the text as one item.
    struct Case {
        const char* email;
        Lines expected;
    } cases[] = {
        {"ops@example.com;boss@example.com", {"ops@example.com", "boss@example.com"}},
        {"ops@example.com,boss@example.com", {"ops@example.com", "boss@example.com"}},
        {" ops@example.com ;\t; boss@example.com , ", {"ops@example.com", "boss@example.com"}},
        {"\"Doe, John\" <john@example.com>, ops@example.com",
         {"\"Doe, John\" <john@example.com>", "ops@example.com"}},
        {"\"a;b\"@example.com", {"\"a;b\"@example.com"}},
        {"\"never closed, a@example.com", {"\"never closed, a@example.com"}},
        {"single@example.com", {"single@example.com"}},
        {"", {}},
        {" ; , ;", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SplitRecipients(c.email), c.expected) << c.email;
    }
}

TEST(EnvelopeAddress, TakesTheAddressBetweenAngleBrackets) {
    // Angle brackets inside quotes are skipped and blanks inside the brackets trimmed. Without a
    // closing bracket the recipient is returned whole.
    struct Case {
        const char* recipient;
        const char* expected;
    } cases[] = {
        {"ops@example.com", "ops@example.com"},
        {"\"Doe, John\" <john@example.com>", "john@example.com"},
        {"John < john@example.com >", "john@example.com"},
        {"\"<not@this>\" <real@example.com>", "real@example.com"},
        {"broken <open@example.com", "broken <open@example.com"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EnvelopeAddress(c.recipient), c.expected) << c.recipient;
    }
}

TEST(BodyLines, SplitsAtEveryKindOfLineBreakAndCutsLongLines) {
    const std::string exact(10, 'x');
    // A line keeps at most room - 1 bytes, and the rest of an over-long line is dropped up to its
    // break. A trailing break adds no empty line, but two breaks in a row give one. LF followed by
    // CR counts as two breaks.
    struct Case {
        std::string message;
        size_t room;
        Lines expected;
    } cases[] = {
        {"one\ntwo\nthree", 100, {"one", "two", "three"}},
        {"a\r\nb\rc\nd", 100, {"a", "b", "c", "d"}},
        {"a\n\nb", 100, {"a", "", "b"}},
        {"a\r\n", 100, {"a"}},
        {"\r\n\r\n", 100, {"", ""}},
        {"\n\r", 100, {"", ""}},
        {"", 100, {}},
        {exact, 10, {std::string(9, 'x')}},
        {exact, 11, {exact}},
        {exact + "yy\nz", 10, {std::string(9, 'x'), "z"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BodyLines(c.message, c.room), c.expected)
            << "message \"" << c.message << "\" room " << c.room;
    }
}

TEST(BodyLines, HandsOverThreeLinesAndThenNoMore) {
    // kMailLineRoom is far wider than these lines, so all three pass uncut.
    auto lines = BodyLines("Mains failed\nBattery at 80%\nShutdown in 9 minutes", kMailLineRoom);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2], "Shutdown in 9 minutes");
}

TEST(HeaderValue, TurnsLineBreaksIntoBlanks) {
    // Each CR and each LF becomes one blank, so injected text stays inside the one header value.
    EXPECT_EQ(HeaderValue("Alert\r\nBcc: x@example.com"), "Alert  Bcc: x@example.com");
    EXPECT_EQ(HeaderValue("a\rb\nc"), "a b c");
    EXPECT_EQ(HeaderValue("plain"), "plain");
}

// Decodes the encoded words of EncodeSubject back to the bytes they carry.
std::string DecodeWords(const std::string& encoded) {
    std::string decoded;
    size_t at = 0;
    while ((at = encoded.find("=?utf-8?B?", at)) != std::string::npos) {
        // 10 is the length of "=?utf-8?B?"; text between encoded words is skipped.
        size_t end = encoded.find("?=", at + 10);
        if (end == std::string::npos)
            break;
        decoded += Base64Decode(encoded.substr(at + 10, end - at - 10));
        at = end + 2;
    }
    return decoded;
}

TEST(EncodeSubject, KeepsAsciiAndEncodesOtherTextInWholeCharacters) {
    // Pure ASCII stays unencoded, with its line breaks still turned into blanks.
    EXPECT_EQ(EncodeSubject("UPS Battery Low"), "UPS Battery Low");
    EXPECT_EQ(EncodeSubject("Line\r\nBcc: x@example.com"), "Line  Bcc: x@example.com");

    // 60 Cyrillic letters: 120 bytes, more than one encoded word.
    std::string cyrillic;
    for (int i = 0; i < 60; ++i)
        cyrillic += "\xD0\x96";
    // The decoded words must equal the whole subject, including "UPS " and " end", so once any
    // byte is not ASCII the whole subject is encoded.
    for (const std::string& subject : {std::string("\xD0\x9E\xD1\x82\xD0\xBA\xD0\xBB"), cyrillic,
                                       std::string("UPS ") + cyrillic + " end"}) {
        std::string encoded = EncodeSubject(subject);
        EXPECT_EQ(DecodeWords(encoded), subject);
        size_t start = 0;
        for (;;) {
            // Words are joined by CR LF and a blank, a folded header line, and each word stays
            // within 75 characters.
            size_t end = encoded.find("\r\n ", start);
            std::string word = encoded.substr(start, end == std::string::npos ? end : end - start);
            EXPECT_LE(word.size(), 75u) << word;
            EXPECT_EQ(word.rfind("=?utf-8?B?", 0), 0u) << word;
            // Every word decodes to whole UTF-8 characters: no word starts with a continuation.
            std::string bytes = DecodeWords(word);
            ASSERT_FALSE(bytes.empty());
            // A byte whose top two bits are 10 (mask 0xC0 giving 0x80) continues a UTF-8
            // character.
            EXPECT_NE(static_cast<unsigned char>(bytes[0]) & 0xC0, 0x80) << word;
            if (end == std::string::npos)
                break;
            start = end + 3;
        }
    }
}

TEST(MailDate, FormatsAnRfc5322Date) {
    struct Case {
        // The weekday name comes from tm_wday, set by hand here with 0 for Sunday. The offset in
        // seconds becomes a sign and hhmm: 5 * 3600 + 1800 gives +0530, and -(9 * 3600 + 1800)
        // gives -0930.
        int year, month, day, weekday, hour, minute, second;
        long offset;
        const char* expected;
    } cases[] = {
        {2024, 3, 5, 2, 9, 7, 3, 3 * 3600, "Tue, 05 Mar 2024 09:07:03 +0300"},
        {1999, 12, 31, 5, 23, 59, 59, -5 * 3600, "Fri, 31 Dec 1999 23:59:59 -0500"},
        {2025, 1, 12, 0, 0, 0, 0, 0, "Sun, 12 Jan 2025 00:00:00 +0000"},
        {2023, 8, 19, 6, 12, 30, 0, 5 * 3600 + 1800, "Sat, 19 Aug 2023 12:30:00 +0530"},
        {2023, 8, 19, 6, 12, 30, 0, -(9 * 3600 + 1800), "Sat, 19 Aug 2023 12:30:00 -0930"},
    };
    for (const auto& c : cases) {
        std::tm local{};
        local.tm_year = c.year - 1900;
        local.tm_mon = c.month - 1;
        local.tm_mday = c.day;
        local.tm_wday = c.weekday;
        local.tm_hour = c.hour;
        local.tm_min = c.minute;
        local.tm_sec = c.second;
        EXPECT_EQ(MailDate(local, c.offset), c.expected);
    }
}

class MailMessageTest : public ::testing::Test {
  protected:
    // The fields are sender, recipients, subject, body and preformatted date.
    MailContent content{"ups@example.com", "ops@example.com; boss@example.com", "Utility Fail",
                        "Mains failed.\nShutdown follows.", "Tue, 05 Mar 2024 09:07:03 +0300"};

    // Headers and body lines, each without its CR LF; fails when a line ends otherwise.
    Lines LinesOf(const std::string& message) {
        Lines lines;
        size_t start = 0;
        while (start < message.size()) {
            // Each line must end in CR LF; a missing one at the end fails and stops the split.
            size_t end = message.find("\r\n", start);
            EXPECT_NE(end, std::string::npos) << "last line without CR LF";
            if (end == std::string::npos)
                break;
            std::string line = message.substr(start, end - start);
            EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "bare line break";
            lines.push_back(line);
            start = end + 2;
        }
        return lines;
    }
};

TEST_F(MailMessageTest, HasTheAlertHeadersThenTheBody) {
    // The sender gets a fixed display name, the recipients are copied as given, and the priority
    // headers mark the mail urgent.
    Lines expected = {"Date: Tue, 05 Mar 2024 09:07:03 +0300",
                      "From: \"UPS Server\"<ups@example.com>",
                      "To: ops@example.com; boss@example.com",
                      "Subject: Utility Fail",
                      "MIME-Version: 1.0",
                      "Content-Type: text/plain; charset=utf-8",
                      "Content-Transfer-Encoding: 7bit",
                      "X-Priority: 1 (Highest)",
                      "Importance: High",
                      "",
                      "Mains failed.",
                      "Shutdown follows."};
    EXPECT_EQ(LinesOf(BuildMailMessage(content)), expected);
}

TEST_F(MailMessageTest, LineBreaksInHeaderTextsCannotAddHeaders) {
    content.subject = "Alert\r\nBcc: spy@example.com";
    content.to = "ops@example.com\nBcc: spy@example.com";
    content.from = "ups@example.com>\r\nReply-To: <spy@example.com";
    // Only header lines are checked, up to the blank line that ends them.
    for (const auto& line : LinesOf(BuildMailMessage(content))) {
        if (line.empty())
            break;
        EXPECT_NE(line.rfind("Bcc:", 0), 0u) << line;
        EXPECT_NE(line.rfind("Reply-To:", 0), 0u) << line;
    }
}

TEST_F(MailMessageTest, KeepsEveryLineWithinTheSmtpLimit) {
    // The first line is 5000 bytes and must be cut. The second has exactly the room and is kept. A
    // CR then starts a third line holding one two-byte non-ASCII character.
    content.body =
        std::string(5000, 'a') + "\n" + std::string(kMailLineRoom - 1, 'b') + "\r" + "\xD0\x96";
    Lines lines = LinesOf(BuildMailMessage(content));
    auto blank = std::find(lines.begin(), lines.end(), "");
    ASSERT_NE(blank, lines.end());
    Lines body(blank + 1, lines.end());
    ASSERT_EQ(body.size(), 3u);
    EXPECT_EQ(body[0], std::string(kMailLineRoom - 1, 'a'));
    EXPECT_EQ(body[1], std::string(kMailLineRoom - 1, 'b'));
    // A leading dot added in transmission and CR LF still fit in 1000 octets.
    EXPECT_LE(1 + body[0].size() + 2, 1000u);
    // A non-ASCII byte in the body switches the transfer encoding to 8bit.
    EXPECT_NE(std::find(lines.begin(), blank, "Content-Transfer-Encoding: 8bit"), blank);
}

}  // namespace
}  // namespace qv
