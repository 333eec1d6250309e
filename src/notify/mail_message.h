#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The room handed to BodyLines for mail bodies. A line of room or more characters is cut to
// room - 1 = 997; the dot that SMTP may put in front of a line (RFC 5321 4.5.2) and CR LF then
// bring it to 1000 octets, the limit of RFC 5321 4.5.3.1.6.
inline constexpr size_t kMailLineRoom = 998;

// The recipients of an "Email" text: split at "," and ";" except inside double quotes (a
// quoted part is kept whole, quotes included), each piece trimmed of blanks, empty pieces
// dropped.
std::vector<std::string> SplitRecipients(std::string_view email);

// The address that goes into RCPT TO for one recipient piece: the text between "<" and ">"
// when the piece has a display name ("\"Doe, John\" <john@example.com>"), else the piece.
std::string EnvelopeAddress(std::string_view recipient);

// The body split into lines at CR LF, CR or LF; a line of `room` or more characters is cut to
// room - 1. A message that ends with a line break has no empty line after it.
std::vector<std::string> BodyLines(std::string_view message, size_t room);

// A header value on one line: every CR and LF becomes a blank, so that a value cannot start
// a header of its own.
std::string HeaderValue(std::string_view text);

// The Subject value: the text itself when it is printable ASCII, else RFC 2047 encoded words
// ("=?utf-8?B?...?=") of at most 75 characters, folded with CR LF and a blank between them.
std::string EncodeSubject(std::string_view subject);

// An RFC 5322 date ("Tue, 05 Mar 2024 09:07:03 +0300") from a broken-down local time (its
// tm_wday is used) and its offset from UTC in seconds.
std::string MailDate(const std::tm& local, long utcOffsetSeconds);
// The date of `when` in the local time zone.
std::string MailDate(std::time_t when);

// What an alert mail says.
struct MailContent {
    std::string from;     // the sender's address ("SMTPEmailFrom")
    std::string to;       // the event's "Email" text, shown as it is
    std::string subject;  // the event's "Subject"
    std::string body;     // the event's "Message1"
    std::string date;     // MailDate
};

// The whole message as handed to the SMTP client: headers, a blank line and the body lines,
// each line ending in CR LF. Dot-stuffing is left to the client.
std::string BuildMailMessage(const MailContent& content);

}  // namespace qv
