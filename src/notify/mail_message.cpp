/*
 * Turns an alert into the text of an SMTP message. The recipient text is split into pieces and
 * their envelope addresses, the body is broken into length-limited lines, and header values are
 * kept on one line. Non-ASCII subjects become RFC 2047 encoded words, and MailDate makes RFC 5322
 * dates. BuildMailMessage puts these together into the headers, a blank line and the body.
 */
#include "notify/mail_message.h"

#include "shared/base64.h"
#include "shared/text.h"

#include <cstdio>
#include <cstdlib>

namespace qv {

std::vector<std::string> SplitRecipients(std::string_view email) {
    std::vector<std::string> recipients;
    std::string piece;
    bool quoted = false;
    auto flush = [&] {
        std::string trimmed = Trim(piece);
        if (!trimmed.empty())
            recipients.push_back(std::move(trimmed));
        piece.clear();
    };
    for (char c : email) {
        // The quote toggles before the separator test, so in "\"Doe, John\" <j@x>; a@b" the comma
        // stays inside the first piece; an unmatched quote keeps the rest of the text as one
        // piece.
        if (c == '"')
            quoted = !quoted;
        if (!quoted && (c == ',' || c == ';')) {
            flush();
        } else {
            piece += c;
        }
    }
    flush();
    return recipients;
}

// Each unquoted "<" moves the start, and the first ">" after one ends the search; with no closing
// ">" the whole piece comes back untrimmed.
std::string EnvelopeAddress(std::string_view recipient) {
    // The angle brackets count only outside a quoted display name.
    bool quoted = false;
    size_t open = std::string_view::npos;
    for (size_t i = 0; i < recipient.size(); ++i) {
        char c = recipient[i];
        if (c == '"')
            quoted = !quoted;
        if (quoted)
            continue;
        if (c == '<')
            open = i;
        if (c == '>' && open != std::string_view::npos) {
            return Trim(recipient.substr(open + 1, i - open - 1));
        }
    }
    return std::string(recipient);
}

std::vector<std::string> BodyLines(std::string_view message, size_t room) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < message.size()) {
        size_t end = message.find_first_of("\r\n", start);
        std::string_view line = message.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // A room of 0 cuts nothing; with room 998 a line of 998 characters keeps its first 997.
        if (room > 0 && line.size() >= room)
            line = line.substr(0, room - 1);
        lines.emplace_back(line);
        if (end == std::string_view::npos)
            break;
        start = end + 1;
        // CR LF counts as one break, so "a\r\n\r\nb" gives "a", "" and "b"; a break at the very
        // end leaves start at the size and ends the loop.
        if (message[end] == '\r' && start < message.size() && message[start] == '\n')
            ++start;
    }
    return lines;
}

std::string HeaderValue(std::string_view text) {
    std::string value(text);
    for (char& c : value) {
        if (c == '\r' || c == '\n')
            c = ' ';
    }
    return value;
}

namespace {

bool IsPrintableAscii(std::string_view text) {
    for (char c : text) {
        // Tabs and other control bytes count as not printable, so a subject holding one is
        // encoded.
        auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte > 126)
            return false;
    }
    return true;
}

bool HasEightBitBytes(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) > 127)
            return true;
    }
    return false;
}

// Where a chunk of at most `limit` bytes starting at `start` may end without splitting a
// UTF-8 sequence (RFC 2047 6.3: each encoded word must hold whole characters).
size_t ChunkEnd(std::string_view text, size_t start, size_t limit) {
    size_t end = start + limit;
    if (end >= text.size())
        return text.size();
    // Steps back over UTF-8 continuation bytes (10xxxxxx) so the chunk ends before a lead byte.
    // Stopping at start + 1 keeps at least one byte, so the caller always moves forward, even
    // through a long run of stray continuation bytes.
    while (end > start + 1 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return end;
}

}  // namespace

std::string EncodeSubject(std::string_view subject) {
    std::string value = HeaderValue(subject);
    if (IsPrintableAscii(value))
        return value;
    // 45 bytes give 60 Base64 characters; with "=?utf-8?B?" and "?=" a word stays within the
    // 75 characters of RFC 2047 2.
    constexpr size_t kChunk = 45;
    std::string encoded;
    // A 100-byte subject of two-byte characters splits at 44, 88 and 100, because 45 and 89 would
    // fall inside a character.
    for (size_t at = 0; at < value.size();) {
        size_t end = ChunkEnd(value, at, kChunk);
        if (!encoded.empty())
            encoded += "\r\n ";
        encoded += "=?utf-8?B?" + Base64Encode(std::string_view(value).substr(at, end - at)) + "?=";
        at = end;
    }
    return encoded;
}

std::string MailDate(const std::tm& local, long utcOffsetSeconds) {
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The sign is taken apart from the magnitude, so an offset of -12600 seconds gives 210 minutes
    // and prints as "-0330".
    long offsetMinutes = std::labs(utcOffsetSeconds) / 60;
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld",
                  kDays[(local.tm_wday % 7 + 7) % 7], local.tm_mday,
                  kMonths[(local.tm_mon % 12 + 12) % 12], local.tm_year + 1900, local.tm_hour,
                  local.tm_min, local.tm_sec, utcOffsetSeconds < 0 ? '-' : '+', offsetMinutes / 60,
                  offsetMinutes % 60);
    return text;
}

std::string MailDate(std::time_t when) {
    std::tm local{};
    // tm_gmtoff holds the zone's offset east of UTC in seconds for that moment, including daylight
    // saving.
    localtime_r(&when, &local);
    return MailDate(local, local.tm_gmtoff);
}

std::string BuildMailMessage(const MailContent& content) {
    std::string message;
    auto header = [&](std::string_view name, std::string_view value) {
        message.append(name).append(": ").append(value).append("\r\n");
    };
    header("Date", content.date);
    // The display name is fixed, and only the address is taken from the settings, flattened to one
    // line.
    header("From", "\"UPS Server\"<" + HeaderValue(content.from) + ">");
    header("To", HeaderValue(content.to));
    header("Subject", EncodeSubject(content.subject));
    header("MIME-Version", "1.0");
    header("Content-Type", "text/plain; charset=utf-8");
    // Any byte above 127 makes the body 8bit; otherwise it is declared 7bit.
    header("Content-Transfer-Encoding", HasEightBitBytes(content.body) ? "8bit" : "7bit");
    header("X-Priority", "1 (Highest)");
    header("Importance", "High");
    message += "\r\n";
    // Lines are cut to kMailLineRoom - 1 characters so that each stays within the SMTP line limit
    // after dot-stuffing and CR LF.
    for (const auto& line : BodyLines(content.body, kMailLineRoom)) {
        message.append(line).append("\r\n");
    }
    return message;
}

}  // namespace qv
