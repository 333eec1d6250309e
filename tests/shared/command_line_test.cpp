#include "shared/command_line.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

using Words = std::vector<std::string>;

TEST(SplitCommandLine, SplitsIntoProgramArguments) {
    struct Case {
        const char* line;
        Words expected;
    } cases[] = {
        // blanks, tabs and line ends separate; runs of them give no empty words
        {"", {}},
        {" \t \r\n", {}},
        {"prog", {"prog"}},
        {"  prog  a\tb\r\nc  ", {"prog", "a", "b", "c"}},
        // the blank ExecuteProgramm always puts between Command and an empty Params
        {"/usr/bin/notify ", {"/usr/bin/notify"}},
        // quotes group and disappear, also in the middle of a word
        {"prog \"two words\" 'and three here'", {"prog", "two words", "and three here"}},
        {"prog a\"b c\"d", {"prog", "ab cd"}},
        {"prog \"it's\" 'say \"hi\"'", {"prog", "it's", "say \"hi\""}},
        // empty quotes are an empty argument
        {"prog \"\" ''", {"prog", "", ""}},
        {"prog \"\"x", {"prog", "x"}},
        // a backslash takes the next character, also inside double quotes
        {"prog a\\ b \\\"q\\\"", {"prog", "a b", "\"q\""}},
        {"prog \"a \\\" b\" \"c\\\\d\"", {"prog", "a \" b", "c\\d"}},
        {"prog \\'x", {"prog", "'x"}},
        // but not inside single quotes
        {"prog 'a\\b' 'c\\'", {"prog", "a\\b", "c\\"}},
        // a backslash at the very end stays
        {"prog a\\", {"prog", "a\\"}},
        // a quote never closed runs to the end of the line
        {"prog \"open  ended", {"prog", "open  ended"}},
        {"prog 'x \"y", {"prog", "x \"y"}},
        {"prog \"", {"prog", ""}},
        // eight-bit texts pass unchanged
        {"prog \"Отчёт за день\"", {"prog", "Отчёт за день"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SplitCommandLine(c.line), c.expected) << "[" << c.line << "]";
    }
}

// A quoted word reads back as itself, alone and among others.
TEST(QuoteCommandWord, ReadsBackAsTheSameWord) {
    struct Case {
        const char* word;
        const char* quoted;
    } cases[] = {
        {"/usr/sbin/QVManager", "/usr/sbin/QVManager"},
        {"", "\"\""},
        {"/home/a user/ups", "\"/home/a user/ups\""},
        {"it's", "\"it's\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"c:\\dir\\", "\"c:\\\\dir\\\\\""},
        {"tab\there", "\"tab\there\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(QuoteCommandWord(c.word), c.quoted);
        EXPECT_EQ(SplitCommandLine(QuoteCommandWord(c.word)), Words{c.word});
        EXPECT_EQ(SplitCommandLine("prog " + QuoteCommandWord(c.word) + " /silent"),
                  (Words{"prog", c.word, "/silent"}));
    }
}

}  // namespace
}  // namespace qv
