#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The byte-level rules of Network UPS Tools' network protocol ("Network protocol information" in
// its developer guide), free of sockets: request lines, their words, and quoted reply values.
namespace qv {

// The longest request line taken, not counting its LF: several times any request a client
// sends.
inline constexpr size_t kMaxNutRequest = 1024;

struct NutLine {
    enum class Kind {
        Request,  // `text` holds the line without its LF and a CR before it
        TooLong,  // a line over kMaxNutRequest, which is dropped up to its LF
    };
    Kind kind = Kind::Request;
    std::string text;
};

// Takes the next line from the front of `input`; nothing while more bytes are needed. A line
// over the limit is reported once, as soon as that is certain, and `skipping` then drops what
// follows of it up to its LF (across calls), so that the lines after it are served.
std::optional<NutLine> TakeNutLine(std::string& input, bool& skipping);

struct NutRequest {
    std::vector<std::string> words;
    // A quote left open, or a backslash with nothing after it: the request means nothing.
    bool malformed = false;
};

// The words of a request line: separated by blanks or tabs; a double quote opens and closes a
// stretch in which blanks belong to the word (so "" is an empty word), and a backslash takes
// the next character as it is, inside quotes or not.
NutRequest ParseNutRequest(std::string_view line);

// `value` as one word of a reply: in double quotes, with a backslash before each double quote
// and backslash. A control character, which would end or break the reply line, becomes a
// blank.
std::string QuotedNutValue(std::string_view value);

}  // namespace qv
