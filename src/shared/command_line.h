#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv {

// Splits a command line into the words of a program's argument vector, without a shell:
// - words are separated by blanks, tabs and line ends;
// - double and single quotes group their contents into the word (the quotes are removed); two
//   quotes with nothing between them give an empty word;
// - a backslash outside single quotes takes the next character literally ("\"" is a quote,
//   "\ " a blank inside the word); a backslash at the very end is kept;
// - a quote that is never closed runs to the end of the line, as if it were closed there, so a
//   forgotten quote still starts the program the text most likely means.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

// A word as SplitCommandLine reads it back: unchanged when it has no blank, quote or backslash
// and is not empty, else in double quotes with each double quote and backslash escaped.
std::string QuoteCommandWord(std::string_view word);

}  // namespace qv
