/*
 * Turns hexadecimal text into bytes and back. ParseHexBytes reads words of digit pairs between
 * separators and comments. DescriptorFileBytes uses it to accept either a hex capture or a raw
 * binary descriptor, and HexText writes bytes as spaced pairs.
 */
#include "link/hid_hex.h"

namespace qv {

namespace {

int Digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool Separator(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',';
}

}  // namespace

std::optional<std::vector<uint8_t>> ParseHexBytes(std::string_view text) {
    std::vector<uint8_t> bytes;
    size_t at = 0;
    while (at < text.size()) {
        if (text[at] == '#') {
            // With no newline left, find returns npos, which ends the loop.
            at = text.find('\n', at);
            continue;
        }
        if (Separator(text[at])) {
            ++at;
            continue;
        }
        size_t end = at;
        // A word stops at a separator or a "#", so "0c#note" yields one byte.
        while (end < text.size() && !Separator(text[end]) && text[end] != '#')
            ++end;
        std::string_view word = text.substr(at, end - at);
        // A bare "0x" is too short to strip and then fails as digits.
        if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X'))
            word.remove_prefix(2);
        // An odd digit count such as "abc" refuses the whole text.
        if (word.size() % 2 != 0)
            return std::nullopt;
        for (size_t i = 0; i < word.size(); i += 2) {
            int high = Digit(word[i]);
            int low = Digit(word[i + 1]);
            if (high < 0 || low < 0)
                return std::nullopt;
            bytes.push_back(static_cast<uint8_t>(high * 16 + low));
        }
        at = end;
    }
    return bytes;
}

std::vector<uint8_t> DescriptorFileBytes(std::string_view content) {
    // Text that is not hex, or hex with no bytes (empty or comment-only content), falls back to
    // the raw bytes.
    if (auto hex = ParseHexBytes(content); hex && !hex->empty())
        return *hex;
    return {content.begin(), content.end()};
}

std::string HexText(std::span<const uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t byte : bytes) {
        if (!text.empty())
            text += ' ';
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0xF];
    }
    return text;
}

}  // namespace qv
