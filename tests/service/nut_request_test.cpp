/*
 * Checks how request lines are split into words, how reply values are quoted, and how TakeNutLine
 * cuts lines out of a receive buffer. ParseNutRequest and QuotedNutValue are tested as a pair: a
 * value quoted for a reply must parse back to itself. TakeNutLine keeps its state in the caller's
 * buffer and skipping flag, which carry an overlong line across calls.
 */
#include "service/nut_server/nut_request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv {
namespace {

using Words = std::vector<std::string>;

// Blanks and tabs separate words. Double quotes group text and may sit inside a word, and a
// backslash escapes the next character inside or outside quotes. An empty pair of quotes is a word
// of its own, and bytes outside ASCII pass through unchanged.
TEST(ParseNutRequest, SplitsWordsAsTheProtocolQuotesThem) {
    struct Case {
        const char* line;
        Words words;
    } cases[] = {
        {"GET VAR ups ups.status", {"GET", "VAR", "ups", "ups.status"}},
        {"  LIST\tUPS  ", {"LIST", "UPS"}},
        {"", {}},
        {" \t ", {}},
        {R"(SET VAR ups ups.id "My UPS")", {"SET", "VAR", "ups", "ups.id", "My UPS"}},
        {R"(PASSWORD "")", {"PASSWORD", ""}},
        {R"(PASSWORD "a\"b")", {"PASSWORD", "a\"b"}},
        {R"(PASSWORD "back\\slash")", {"PASSWORD", "back\\slash"}},
        {R"(PASSWORD a\ b)", {"PASSWORD", "a b"}},  // an escaped blank outside quotes
        {R"(USERNAME ab"c d"e)", {"USERNAME", "abc de"}},
        {R"("GET" "VAR")", {"GET", "VAR"}},
        {R"(A "" B)", {"A", "", "B"}},
        {"X \x01\xff", {"X", "\x01\xff"}},
    };
    for (const auto& c : cases) {
        NutRequest request = ParseNutRequest(c.line);
        EXPECT_FALSE(request.malformed) << c.line;
        EXPECT_EQ(request.words, c.words) << c.line;
    }
}

TEST(ParseNutRequest, AnOpenQuoteOrATrailingBackslashMeansNothing) {
    for (const char* line :
         {R"(GET VAR ups "ups.status)", R"(PASSWORD "a\")", "GET VAR ups\\", "\"", "\\"}) {
        // None of these lines yields words the caller may use; each is flagged as malformed.
        EXPECT_TRUE(ParseNutRequest(line).malformed) << line;
    }
}

TEST(QuotedNutValue, QuotesEscapesAndKeepsTheLineWhole) {
    struct Case {
        std::string value;
        std::string quoted;
    } cases[] = {
        {"OL", "\"OL\""},
        {"", "\"\""},
        {"say \"hi\"", R"("say \"hi\"")"},
        {"C:\\ups", R"("C:\\ups")"},
        {"two\nlines\r\x7f", "\"two lines  \""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QuotedNutValue(c.value), c.quoted) << c.value;
        // What the reply quotes, a request's parser reads back (control characters aside).
        if (c.value.find_first_of("\n\r\x7f") == std::string::npos) {
            EXPECT_EQ(ParseNutRequest("X " + c.quoted).words, (Words{"X", c.value}));
        }
    }
}

// Feeds `input` in pieces of `piece` bytes and collects what TakeNutLine finds.
std::vector<std::string> Lines(const std::string& input, size_t piece) {
    std::vector<std::string> found;
    std::string buffer;
    bool skipping = false;
    // The buffer and skipping flag carry over between pieces, as a connection would keep them.
    for (size_t at = 0; at < input.size(); at += piece) {
        buffer += input.substr(at, piece);
        while (auto line = TakeNutLine(buffer, skipping))
            found.push_back(line->kind == NutLine::Kind::TooLong ? "<too long>" : line->text);
    }
    return found;
}

TEST(TakeNutLine, AnOverlongLineIsReportedOnceAndTheNextLinesAreServed) {
    const std::string longest(kMaxNutRequest, 'x');
    const std::string input = "VER\r\n" + longest + "\n" + longest + "y\r\nNETVER\n" +
                              std::string(3 * kMaxNutRequest, 'z') + "\nHELP\n\nLOGOUT";
    // A line of exactly kMaxNutRequest bytes is served, and one byte more is reported as too long.
    // An empty line comes back as empty text. The final LOGOUT, lacking a newline, is never
    // returned.
    const std::vector<std::string> expected{"VER",  longest, "<too long>", "NETVER", "<too long>",
                                            "HELP", ""};
    // Whole, a byte at a time and in odd pieces: the same lines.
    for (size_t piece : {input.size(), size_t{1}, size_t{7}, size_t{1000}})
        EXPECT_EQ(Lines(input, piece), expected) << piece;
}

TEST(TakeNutLine, WhatIsDroppedOfALongLineIsNotKept) {
    // There is no newline here, yet the overlong line is reported once the limit is passed and its
    // bytes are discarded. Skipping stays set, so the text up to the next newline is dropped and
    // VER is served.
    std::string buffer(kMaxNutRequest + 10, 'x');
    bool skipping = false;
    auto first = TakeNutLine(buffer, skipping);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->kind, NutLine::Kind::TooLong);
    EXPECT_FALSE(TakeNutLine(buffer, skipping));
    EXPECT_TRUE(buffer.empty());
    buffer = "rest of it\nVER\n";
    auto next = TakeNutLine(buffer, skipping);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->text, "VER");
}

}  // namespace
}  // namespace qv
