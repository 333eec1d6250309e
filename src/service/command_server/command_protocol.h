#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The byte-level rules of the command protocol, free of sockets: each framing function looks at
// what has arrived so far and says what it found and how many bytes it used.
namespace qv {

// The longest command line taken, not counting its CR LF.
inline constexpr size_t kMaxCommandLine = 16384;
// The largest file a client may send (1 MiB); the events and schedule files are a few KiB.
inline constexpr int32_t kMaxTransferLength = 1 << 20;

enum class FrameStatus {
    Complete,    // a whole line or file is at the front of the buffer
    Incomplete,  // more bytes are needed
    Invalid,     // the bytes can never become a valid line or file: end the connection
};

struct LineFrame {
    FrameStatus status = FrameStatus::Incomplete;
    std::string_view line;  // without its LF and a CR just before it
    size_t consumed = 0;    // bytes to drop from the buffer, LF included
};

// The first line of `buffer`: it ends with LF, a CR before the LF is dropped. A line over
// `maxLine` characters is Invalid as soon as that is certain, before its LF arrives.
LineFrame FrameLine(std::string_view buffer, size_t maxLine = kMaxCommandLine);

struct FileFrame {
    FrameStatus status = FrameStatus::Incomplete;
    std::optional<int32_t> length;  // the announced length, once its 4 bytes have arrived
    std::string_view bytes;         // the file (Complete)
    size_t consumed = 0;            // length field and file (Complete)
};

// A file as the transfer carries it: a 4-byte signed length, most significant byte first, then
// that many bytes. A length below 0 or above kMaxTransferLength is Invalid.
FileFrame FrameFile(std::string_view buffer);

// The 4-byte length field for a file of `length` bytes.
std::string LengthField(int32_t length);

// `text` as a reply line, with its CR LF.
std::string ReplyLine(std::string_view text);

// The parameters when `line` is the command `word`: the line equals the word, or begins with
// the word and one blank; the word is compared without regard to case. Returns the rest of the
// line after that blank (empty when there is none), or nothing when the line is not `word`.
std::optional<std::string_view> MatchCommandWord(std::string_view line, std::string_view word);

struct HelpEntry {
    std::string_view word;
    std::string_view description;  // empty: the command has no description line
};

// The Help reply: "100 Help follows", then the commands in alphabetical order without regard to
// case, each word on a line, its description indented by two blanks and an empty line; then a
// line holding "." alone. A listed line beginning with "." gets a second one in front.
std::string HelpText(std::span<const HelpEntry> entries);

// Whether `a` and `b` are the same bytes, taking a time that depends on their lengths only, so
// that a password cannot be guessed byte by byte from the answer's delay.
bool ConstantTimeEquals(std::string_view a, std::string_view b);

}  // namespace qv
