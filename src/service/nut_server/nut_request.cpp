/*
 * Handles the byte-level side of requests: cutting lines off a growing input buffer, splitting a
 * line into words, and quoting values for replies. TakeNutLine is called repeatedly with the same
 * buffer and skipping flag and removes each line it returns. The caller then hands the text to
 * ParseNutRequest.
 */
#include "service/nut_server/nut_request.h"

#include "service/command_server/command_protocol.h"

namespace qv {

std::optional<NutLine> TakeNutLine(std::string& input, bool& skipping) {
    for (;;) {
        // While skipping, the rest of an overlong line is discarded. If its LF has not arrived
        // yet, the whole buffer goes and the flag stays set for the next call.
        if (skipping) {
            size_t end = input.find('\n');
            input.erase(0, end == std::string::npos ? std::string::npos : end + 1);
            if (end == std::string::npos)
                return std::nullopt;
            skipping = false;
        }
        LineFrame frame = FrameLine(input, kMaxNutRequest);
        switch (frame.status) {
            case FrameStatus::Incomplete:
                return std::nullopt;
            case FrameStatus::Invalid:
                // The overlong line is left in input. The flag makes the next call discard it up
                // to its LF before framing again.
                skipping = true;
                return NutLine{NutLine::Kind::TooLong, {}};
            case FrameStatus::Complete: {
                NutLine line{NutLine::Kind::Request, std::string(frame.line)};
                // The text is copied before input is erased, so it does not depend on the buffer
                // afterwards.
                input.erase(0, frame.consumed);
                return line;
            }
        }
    }
}

NutRequest ParseNutRequest(std::string_view line) {
    NutRequest request;
    std::string word;
    bool inWord = false;  // a word has begun, perhaps with an empty quoted stretch
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        // A backslash copies the next byte as it is. So \" adds a quote without toggling quoting,
        // and a backslash before a blank keeps that blank inside the word.
        if (c == '\\') {
            if (++i == line.size()) {
                request.malformed = true;
                return request;
            }
            word.push_back(line[i]);
            inWord = true;
        } else if (c == '"') {
            // Quotes are not kept in the word; they only toggle whether blanks split. For example,
            // a"b c"d gives the single word ab cd.
            quoted = !quoted;
            inWord = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            // inWord keeps an empty quoted word: "" sets it without adding characters, so the
            // following blank still pushes an empty word.
            if (inWord)
                request.words.push_back(std::move(word));
            word.clear();
            inWord = false;
        } else {
            word.push_back(c);
            inWord = true;
        }
    }
    if (quoted) {
        request.malformed = true;
        return request;
    }
    if (inWord)
        request.words.push_back(std::move(word));
    return request;
}

std::string QuotedNutValue(std::string_view value) {
    std::string quoted;
    quoted.reserve(value.size() + 2);
    quoted.push_back('"');
    for (char c : value) {
        auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\')
            quoted.push_back('\\');
        // Bytes below 0x20 and 0x7f become blanks, so a value holding a tab and an LF goes out
        // with two blanks and the reply stays one line.
        quoted.push_back(byte < 0x20 || byte == 0x7f ? ' ' : c);
    }
    quoted.push_back('"');
    return quoted;
}

}  // namespace qv
