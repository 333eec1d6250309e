#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// Removes leading and trailing blanks and control characters (every byte up to 32).
std::string Trim(std::string_view text);

// ASCII case-insensitive comparison and search.
bool IEquals(std::string_view a, std::string_view b);
bool IStartsWith(std::string_view text, std::string_view prefix);
std::string ToLowerAscii(std::string_view text);
std::string ToUpperAscii(std::string_view text);
// Orders texts as IEquals compares them: maps keyed by names that match without regard to case.
struct ILess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};

// Field n (from 0) of `text` split at `delimiter`: adjacent delimiters give empty fields, a text
// with fewer than n + 1 fields gives an empty result.
std::string FieldOf(std::string_view text, int n, char delimiter);

// A whole decimal number (optional "-" or "+", digits only, fits in 32 bits), else nothing.
std::optional<int> ParseInt(std::string_view text);

// Splits at any of the blanks, dropping empty pieces.
std::vector<std::string> SplitWords(std::string_view text);

// Bytes of a file or a peer quoted in a message: each control byte (below 32, and 127) is
// written as "\r", "\n", "\t" or "\x" + two upper-case hexadecimal digits, so that a zero byte
// cannot cut the message short and a line break cannot forge a line. Every other byte stays.
std::string EscapeControlBytes(std::string_view bytes);

}  // namespace qv
