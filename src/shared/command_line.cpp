/*
 * Turns a command-line text into argument words with a small quote-and-backslash state machine,
 * and does the reverse for one word so that SplitCommandLine gives it back unchanged.
 */
#include "shared/command_line.h"

namespace qv {

namespace {
bool IsSeparator(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view commandLine) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;  // a quote alone makes a word, even an empty one
    char quote = 0;       // the open quote, or 0
    for (size_t i = 0; i < commandLine.size(); ++i) {
        char c = commandLine[i];
        // Inside single quotes every character, a backslash included, is taken as it stands until
        // the closing quote.
        if (quote == '\'') {
            if (c == '\'') {
                quote = 0;
            } else {
                word += c;
            }
            continue;
        }
        // A backslash as the last character fails this test and is kept as an ordinary character
        // by the final branch.
        if (c == '\\' && i + 1 < commandLine.size()) {
            word += commandLine[++i];
            inWord = true;
        } else if (quote == '"' && c == '"') {
            quote = 0;
        } else if (quote == 0 && (c == '"' || c == '\'')) {
            quote = c;
            inWord = true;
        } else if (quote == 0 && IsSeparator(c)) {
            if (inWord)
                words.push_back(std::move(word));
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    // An unclosed quote or a last word without a trailing blank ends here; "''" gives one empty
    // word because the quote set inWord.
    if (inWord)
        words.push_back(std::move(word));
    return words;
}

std::string QuoteCommandWord(std::string_view word) {
    // An empty word is not plain, so it comes back as a pair of double quotes.
    bool plain = !word.empty();
    for (char c : word)
        plain = plain && !IsSeparator(c) && c != '"' && c != '\'' && c != '\\';
    if (plain)
        return std::string(word);
    std::string quoted = "\"";
    for (char c : word) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace qv
