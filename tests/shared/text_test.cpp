/*
 * Checks the shared text helpers against tables of inputs: splitting into fields, trimming, strict
 * integer parsing, case-insensitive ordering, splitting into words, and escaping control bytes.
 */
#include "shared/text.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// A field is the text between single delimiters. Two blanks therefore make an empty field, and an
// index past the last field gives "" rather than failing.
TEST(FieldOf, SplitsAtOneDelimiter) {
    struct Case {
        const char* text;
        int n;
        const char* expected;
    } cases[] = {
        {"a b c", 0, "a"}, {"a b c", 2, "c"}, {"a b c", 3, ""}, {"a  c", 1, ""}, {"a  c", 2, "c"},
        {"", 0, ""},       {"abc", 0, "abc"}, {"abc", 1, ""},   {" a", 0, ""},   {"a b c ", 3, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FieldOf(c.text, c.n, ' '), c.expected) << c.text << " n=" << c.n;
    }
}

// Blanks, tabs, line breaks and zero bytes go from both ends, while inner ones stay; DEL (0x7f) is
// not trimmed.
TEST(Trim, RemovesBlanksAndControlCharactersAtBothEnds) {
    EXPECT_EQ(Trim(" \r\n\t(230.0 x)\r"), "(230.0 x)");
    EXPECT_EQ(Trim(std::string("\0ab\0", 4)), "ab");
    EXPECT_EQ(Trim("a \r b"), "a \r b");
    EXPECT_EQ(Trim("\x7f"), "\x7f");
    EXPECT_EQ(Trim("   "), "");
}

TEST(ParseInt, AcceptsWholeDecimalNumbersOnly) {
    EXPECT_EQ(ParseInt("42"), 42);
    EXPECT_EQ(ParseInt("-7"), -7);
    EXPECT_EQ(ParseInt("+7"), 7);
    // A leading blank, a lone or doubled sign, a decimal point or a value beyond int each give no
    // value.
    for (const char* bad : {"", "-", "+", "4a", " 4", "99999999999", "++1", "1.0"}) {
        EXPECT_FALSE(ParseInt(bad).has_value()) << bad;
    }
}

// The cases fit folding to lower case and comparing bytes as unsigned. So "_" (0x5F) sorts before
// "a" (0x61) and before "Z" folded to "z", and 0xFF sorts after "a".
TEST(ILess, OrdersWithoutRegardToCase) {
    struct Case {
        const char* a;
        const char* b;
        bool less;
    } cases[] = {
        {"abc", "ABD", true}, {"ABD", "abc", false}, {"Abc", "aBC", false}, {"aBC", "Abc", false},
        {"ab", "ABC", true},  {"ABC", "ab", false},  {"", "a", true},       {"a", "", false},
        {"_", "a", true},     {"Z", "_", false},     {"\xFF", "a", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ILess()(c.a, c.b), c.less) << c.a << " < " << c.b;
}

TEST(SplitWords, DropsEmptyPieces) {
    EXPECT_EQ(SplitWords("  LOGIN   secret  "), (std::vector<std::string>{"LOGIN", "secret"}));
    EXPECT_TRUE(SplitWords("   ").empty());
}

// Bytes below 0x20 and 0x7F are escaped: \r, \n and \t by name, the rest as \x with upper-case
// hex. Bytes from 0x80 up and backslashes pass through unchanged.
TEST(EscapeControlBytes, WritesControlBytesAsEscapesAndKeepsTheRest) {
    struct Case {
        std::string bytes;
        const char* expected;
    } cases[] = {
        {"plain text, 100%", "plain text, 100%"},
        {"", ""},
        {std::string("a\0b", 3), "a\\x00b"},
        {"\r\n\t", "\\r\\n\\t"},
        {"\x01\x1F\x7F", "\\x01\\x1F\\x7F"},
        {"\x80\xE9\xFF \\x41", "\x80\xE9\xFF \\x41"},  // high bytes and backslashes stay
    };
    for (const auto& c : cases)
        EXPECT_EQ(EscapeControlBytes(c.bytes), c.expected) << c.expected;
}

}  // namespace
}  // namespace qv
