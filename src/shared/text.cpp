/*
 * ASCII-only text helpers: trimming, case-insensitive comparison and ordering, field and word
 * splitting, integer parsing, and quoting raw bytes for messages. Case folding changes only A–Z
 * and a–z, so bytes above 127 keep their case and compare by their raw value.
 */
#include "shared/text.h"

#include <charconv>
#include <limits>

namespace qv {

namespace {
// The cast to unsigned char keeps bytes above 127 from counting as control characters, which they
// would do as negative signed chars.
bool IsBlankOrControl(char c) {
    return static_cast<unsigned char>(c) <= 32;
}
char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
char UpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
}  // namespace

std::string Trim(std::string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    // Both loops stop at `begin`, so a text made only of blanks gives an empty string.
    while (begin < end && IsBlankOrControl(text[begin]))
        ++begin;
    while (end > begin && IsBlankOrControl(text[end - 1]))
        --end;
    return std::string(text.substr(begin, end - begin));
}

bool IEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    }
    return true;
}

bool IStartsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && IEquals(text.substr(0, prefix.size()), prefix);
}

// Folded bytes are compared as unsigned and a common prefix puts the shorter text first ("ab"
// before "AbC"), so two texts that IEquals calls equal are never less than each other.
bool ILess::operator()(std::string_view a, std::string_view b) const {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        char lowerA = LowerAscii(a[i]), lowerB = LowerAscii(b[i]);
        if (lowerA != lowerB)
            return static_cast<unsigned char>(lowerA) < static_cast<unsigned char>(lowerB);
    }
    return a.size() < b.size();
}

std::string ToLowerAscii(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        c = LowerAscii(c);
    return result;
}

std::string ToUpperAscii(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        c = UpperAscii(c);
    return result;
}

std::string FieldOf(std::string_view text, int n, char delimiter) {
    // Appending one delimiter lets the last field end like the others: "a,,b" with n = 2 becomes
    // "a,,b,", skips "a," and "," and returns "b"; with n = 4 a find fails and the result is
    // empty.
    std::string rest(text);
    rest.push_back(delimiter);
    std::string_view view = rest;
    for (int i = 0; i < n; ++i) {
        auto pos = view.find(delimiter);
        if (pos == std::string_view::npos)
            return {};
        view.remove_prefix(pos + 1);
    }
    auto pos = view.find(delimiter);
    if (pos == std::string_view::npos)
        return {};
    return std::string(view.substr(0, pos));
}

std::optional<int> ParseInt(std::string_view text) {
    // Only one "+" is dropped, because from_chars takes none; "++5" and a lone "+" are refused.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty() || text.front() == '+')
        return std::nullopt;
    // Reading into long long lets a number too big for 32 bits parse and then fail the range
    // check: "2147483648" is refused there.
    long long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

std::vector<std::string> SplitWords(std::string_view text) {
    std::vector<std::string> words;
    size_t pos = 0;
    while (pos < text.size()) {
        // Only the blank ' ' separates words, so a tab stays inside its word; "  a  b " gives "a"
        // and "b".
        while (pos < text.size() && text[pos] == ' ')
            ++pos;
        size_t start = pos;
        while (pos < text.size() && text[pos] != ' ')
            ++pos;
        if (pos > start)
            words.emplace_back(text.substr(start, pos - start));
    }
    return words;
}

std::string EscapeControlBytes(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string shown;
    // Reserving enough for a text with no control bytes; each escaped byte adds one to three more
    // characters.
    shown.reserve(bytes.size());
    for (char c : bytes) {
        auto byte = static_cast<unsigned char>(c);
        if (byte >= 32 && byte != 127) {
            shown.push_back(c);
            continue;
        }
        shown.push_back('\\');
        if (c == '\r') {
            shown.push_back('r');
        } else if (c == '\n') {
            shown.push_back('n');
        } else if (c == '\t') {
            shown.push_back('t');
        } else {
            // The high and low four bits each pick a digit from kHex, so byte 127 is written as
            // "\x7F".
            shown.push_back('x');
            shown.push_back(kHex[byte >> 4]);
            shown.push_back(kHex[byte & 0x0F]);
        }
    }
    return shown;
}

}  // namespace qv
