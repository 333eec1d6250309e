/*
 * Tests the command server's wire format: framing of CR LF or LF terminated command lines and of
 * length-prefixed file uploads, the reply helpers, lookup of command words in the command table,
 * the Help text, and a comparison that is true only for identical bytes. The framing functions
 * take the whole receive buffer and report Complete, Incomplete or Invalid together with the bytes
 * used. On anything but Complete nothing is consumed, so a caller appends more input, frames again
 * from the start, and erases only what a Complete frame consumed.
 */
#include "service/command_server/command_protocol.h"
#include "command_help_text.h"
#include "service/command_server/command_table.h"
#include "shared/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv {
namespace {

using namespace std::string_literals;

TEST(FrameLine, FindsTheFirstLineAndWhatItUses) {
    // The case names take kMaxCommandLine as 16384. A line of exactly that length is taken with or
    // without its CR, and one character more is Invalid at once, before any LF arrives.
    const std::string longest(kMaxCommandLine, 'A');
    struct Case {
        const char* name;
        std::string buffer;
        FrameStatus status;
        std::string line;
        size_t consumed;
    } cases[] = {
        {"CR LF", "DATA\r\n", FrameStatus::Complete, "DATA", 6},
        {"LF alone", "DATA\n", FrameStatus::Complete, "DATA", 5},
        {"CR inside the line is kept", "DA\rTA\n", FrameStatus::Complete, "DA\rTA", 6},
        {"only one CR is dropped", "DATA\r\r\n", FrameStatus::Complete, "DATA\r", 7},
        {"empty line", "\n", FrameStatus::Complete, "", 1},
        {"empty line with CR", "\r\n", FrameStatus::Complete, "", 2},
        {"first of two lines", "DATA\nTEST\n", FrameStatus::Complete, "DATA", 5},
        {"nothing yet", "", FrameStatus::Incomplete, "", 0},
        {"no LF yet", "DATA", FrameStatus::Incomplete, "", 0},
        {"CR waiting for its LF", "DATA\r", FrameStatus::Incomplete, "", 0},
        {"16384 characters", longest + "\n", FrameStatus::Complete, longest, 16385},
        {"16384 characters with CR", longest + "\r\n", FrameStatus::Complete, longest, 16386},
        {"16384 characters, LF to come", longest, FrameStatus::Incomplete, "", 0},
        {"16384 characters and CR, LF to come", longest + "\r", FrameStatus::Incomplete, "", 0},
        {"16385 characters", longest + "A\n", FrameStatus::Invalid, "", 0},
        {"16385 characters before the LF arrives", longest + "A", FrameStatus::Invalid, "", 0},
        {"16385 characters ending in CR", longest + "\r\r\n", FrameStatus::Invalid, "", 0},
        {"CR not followed by LF past the limit", longest + "\rX", FrameStatus::Invalid, "", 0},
    };
    for (const auto& c : cases) {
        LineFrame frame = FrameLine(c.buffer);
        EXPECT_EQ(frame.status, c.status) << c.name;
        EXPECT_EQ(frame.line, c.line) << c.name;
        EXPECT_EQ(frame.consumed, c.consumed) << c.name;
    }
}

TEST(FrameLine, SplitsABufferOfSeveralLinesInOrder) {
    // The blank "\n" and "\r\n" give two empty lines, and the trailing "DA" stays in the buffer as
    // an Incomplete line.
    std::string buffer = "LOGIN secret\r\n\n\r\ndata\nDA";
    std::vector<std::string> lines;
    for (;;) {
        LineFrame frame = FrameLine(buffer);
        if (frame.status != FrameStatus::Complete)
            break;
        lines.emplace_back(frame.line);
        buffer.erase(0, frame.consumed);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"LOGIN secret", "", "", "data"}));
    EXPECT_EQ(buffer, "DA");
}

TEST(FrameFile, ReadsTheLengthThenTheBytes) {
    // The length is a signed 32-bit big-endian count, so "\0\0\x01\x02" is 1 × 256 + 2 = 258 and
    // "\0\x10\0\0" is 0x100000, or 1 MiB. Negative lengths and anything above 1 MiB are Invalid,
    // yet the decoded length is still reported.
    const std::string mib(1 << 20, 'x');
    struct Case {
        const char* name;
        std::string buffer;
        FrameStatus status;
        std::optional<int32_t> length;
        std::string bytes;
        size_t consumed;
    } cases[] = {
        {"nothing yet", "", FrameStatus::Incomplete, std::nullopt, "", 0},
        {"part of the length", "\0\0\0"s, FrameStatus::Incomplete, std::nullopt, "", 0},
        {"empty file", "\0\0\0\0"s, FrameStatus::Complete, 0, "", 4},
        {"file and a command after it",
         "\0\0\0\x05"
         "a\r\n\0b"
         "DATA\n"s,
         FrameStatus::Complete, 5, "a\r\n\0b"s, 9},
        {"most significant byte first", "\0\0\x01\x02"s + std::string(258, 'z'),
         FrameStatus::Complete, 258, std::string(258, 'z'), 262},
        {"bytes still to come",
         "\0\0\0\x03"
         "ab"s,
         FrameStatus::Incomplete, 3, "", 0},
        {"minus one", "\xff\xff\xff\xff", FrameStatus::Invalid, -1, "", 0},
        {"most negative", "\x80\0\0\0"s, FrameStatus::Invalid, INT32_MIN, "", 0},
        {"1 MiB is taken", "\0\x10\0\0"s + mib, FrameStatus::Complete, 1 << 20, mib,
         4 + mib.size()},
        {"1 MiB and one byte", "\0\x10\0\x01"s, FrameStatus::Invalid, (1 << 20) + 1, "", 0},
        {"largest length", "\x7f\xff\xff\xff", FrameStatus::Invalid, INT32_MAX, "", 0},
    };
    // Once the four length bytes are in, length is filled even while the body is Incomplete. The
    // body may hold NUL and CR LF, and whatever follows it, here "DATA\n", is left unconsumed.
    for (const auto& c : cases) {
        FileFrame frame = FrameFile(c.buffer);
        EXPECT_EQ(frame.status, c.status) << c.name;
        EXPECT_EQ(frame.length, c.length) << c.name;
        EXPECT_EQ(frame.bytes, c.bytes) << c.name;
        EXPECT_EQ(frame.consumed, c.consumed) << c.name;
    }
}

TEST(FrameFile, WaitsForEveryByteWhenTheyArriveOneAtATime) {
    const std::string file = "<Events>\r\n</Events>\r\n";
    // LengthField builds the prefix here, so the test also checks that FrameFile reads what
    // LengthField writes.
    const std::string wire = LengthField(static_cast<int32_t>(file.size())) + file;
    std::string buffer;
    // Every proper prefix of the wire must stay Incomplete, including the one with the whole
    // length but not the whole body.
    for (size_t i = 0; i + 1 < wire.size(); ++i) {
        buffer.push_back(wire[i]);
        EXPECT_EQ(FrameFile(buffer).status, FrameStatus::Incomplete) << i;
    }
    buffer.push_back(wire.back());
    FileFrame frame = FrameFile(buffer);
    ASSERT_EQ(frame.status, FrameStatus::Complete);
    EXPECT_EQ(frame.bytes, file);
    EXPECT_EQ(frame.consumed, wire.size());
}

TEST(LengthField, WritesFourBytesMostSignificantFirst) {
    EXPECT_EQ(LengthField(0), "\0\0\0\0"s);
    EXPECT_EQ(LengthField(258), "\0\0\x01\x02"s);
    EXPECT_EQ(LengthField(0x12345678), "\x12\x34\x56\x78"s);
    EXPECT_EQ(LengthField(INT32_MAX), "\x7f\xff\xff\xff"s);
}

TEST(ReplyLine, EndsWithCrLf) {
    // An empty reply is still a line: CR LF alone.
    EXPECT_EQ(ReplyLine("200 OK"), "200 OK\r\n");
    EXPECT_EQ(ReplyLine(""), "\r\n");
}

TEST(FindCommand, MatchesTheWordOrTheWordAndABlankWithoutRegardToCase) {
    struct Case {
        const char* line;
        const char* word;  // nullptr: no command
        const char* parameters;
    } cases[] = {
        {"TEST", "TEST", ""},
        {"TEST foo", "TEST", "foo"},
        {"test", "TEST", ""},
        {"TeSt now please", "TEST", "now please"},
        {"TESTX", nullptr, ""},
        {"TEST\tfoo", nullptr, ""},
        {" TEST", nullptr, ""},
        {"TES", nullptr, ""},
        {"", nullptr, ""},
        {"LOGIN", "LOGIN", ""},
        {"login secret", "LOGIN", "secret"},
        {"LOGIN a b", "LOGIN", "a b"},
        {"LOGIN  secret ", "LOGIN", " secret "},
        {"help", "Help", ""},
        {"HELP me", "Help", "me"},
        {"GETEV", "GETEV", ""},
        {"GETSCH", "GETSCH", ""},
        {"GETEVX", nullptr, ""},
        {"SETSCH 12", "SETSCH", "12"},
        {"timeout", "TIMEOUT", ""},
        {"version", "VERSION", ""},
        {"QUIT ", "QUIT", ""},
        {"cancel", "CANCEL", ""},
        {"down", "DOWN", ""},
        {"data", "DATA", ""},
        {"setev", "SETEV", ""},
    };
    // A command matches when the line starts with its word in any case and then either ends or has
    // one space. The parameters are everything after that single space, unchanged, so "LOGIN
    // secret " gives " secret " and "QUIT " gives an empty string. A tab or a leading space does
    // not separate, and entry->word keeps the table's own spelling, such as "Help".
    for (const auto& c : cases) {
        // Parameters start as "untouched" so a match that fails to set them shows up; they are not
        // checked when no command is found.
        std::string_view parameters = "untouched";
        const CommandEntry* entry = FindCommand(c.line, parameters);
        if (!c.word) {
            EXPECT_EQ(entry, nullptr) << c.line;
            continue;
        }
        ASSERT_NE(entry, nullptr) << c.line;
        EXPECT_EQ(entry->word, c.word) << c.line;
        EXPECT_EQ(parameters, c.parameters) << c.line;
    }
}

TEST(FindCommand, ParametersAreThePiecesBetweenBlanks) {
    std::string_view parameters;
    // SplitWords drops the empty pieces that runs of blanks and the trailing blank would produce.
    ASSERT_NE(FindCommand("LOGIN   two  words ", parameters), nullptr);
    EXPECT_EQ(SplitWords(parameters), (std::vector<std::string>{"two", "words"}));
    ASSERT_NE(FindCommand("LOGIN", parameters), nullptr);
    EXPECT_TRUE(SplitWords(parameters).empty());
}

TEST(CommandHelp, ListsEveryCommandAlphabeticallyWithItsDescription) {
    EXPECT_EQ(CommandHelp(), test::kHelpReply);
}

TEST(HelpText, SortsWithoutRegardToCaseAndDoublesALeadingDot) {
    const HelpEntry entries[] = {
        {"b", ""}, {"Help", "one"}, {"A", ""}, {"HELLO", ".two"}, {".hidden", "three"}};
    // Ordering ignores case, so ".hidden" sorts before "A", and "HELLO" before "Help" because l
    // comes before p. A word line starting with a dot gets a second dot so it cannot read as the
    // closing "." line. The description ".two" is not doubled because its line starts with two
    // spaces, and an empty description writes no description line.
    EXPECT_EQ(HelpText(entries),
              "100 Help follows\r\n"
              "..hidden\r\n  three\r\n\r\n"
              "A\r\n\r\n"
              "b\r\n\r\n"
              "HELLO\r\n  .two\r\n\r\n"
              "Help\r\n  one\r\n\r\n"
              ".\r\n");
}

TEST(ConstantTimeEquals, IsTrueForTheSameBytesOnly) {
    struct Case {
        std::string a;
        std::string b;
        bool equal;
    } cases[] = {
        {"", "", true},
        {"secret", "secret", true},
        {"a\0b"s, "a\0b"s, true},
        {"secret", "Secret", false},
        {"secret", "secreT", false},
        {"secret", "secre", false},
        {"secre", "secret", false},
        {"", "x", false},
        {"x", "", false},
        {"a\0b"s, "a\0c"s, false},
        {"ab", "ab\0"s, false},
    };
    // Strings of different lengths are unequal, even when they differ only by a trailing NUL, and
    // embedded NULs are compared like any other byte.
    for (const auto& c : cases) {
        EXPECT_EQ(ConstantTimeEquals(c.a, c.b), c.equal) << c.a << " / " << c.b;
    }
}

}  // namespace
}  // namespace qv
