/*
 * Encodes Base64 through LibTomCrypt and decodes it by hand. The decoder packs each group of four
 * characters into 24 bits and takes one to three bytes from them.
 */
#include "shared/base64.h"

#include <tomcrypt.h>

namespace qv {

std::string Base64Encode(std::string_view bytes) {
    if (bytes.empty())
        return {};
    // LibTomCrypt also writes a terminating NUL after the text.
    unsigned long length = 4 * ((bytes.size() + 2) / 3) + 1;
    std::string text(length, '\0');
    base64_encode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                  reinterpret_cast<unsigned char*>(text.data()), &length);
    text.resize(length);
    return text;
}

namespace {

// Any character outside the alphabet, "=" included, gives 0, so padding adds only zero bits.
unsigned SextetOf(char c) {
    if (c >= 'A' && c <= 'Z')
        return static_cast<unsigned>(c - 'A');
    if (c >= 'a' && c <= 'z')
        return static_cast<unsigned>(c - 'a' + 26);
    if (c >= '0' && c <= '9')
        return static_cast<unsigned>(c - '0' + 52);
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return 0;
}

}  // namespace

std::string Base64Decode(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (size_t at = 0; at + 4 <= text.size(); at += 4) {
        std::string_view group = text.substr(at, 4);
        unsigned bits = SextetOf(group[0]) << 18 | SextetOf(group[1]) << 12 |
                        SextetOf(group[2]) << 6 | SextetOf(group[3]);
        // For "QQ==": the sextets are 16, 16, 0, 0, so bits = 0x410000. The third character is
        // "=", so count is 1 and the single byte is 0x41.
        size_t count = group[2] == '=' ? 1 : group[3] == '=' ? 2 : 3;
        for (size_t i = 0; i < count; ++i) {
            // Byte i takes bits 23-16, 15-8 and 7-0 in turn.
            bytes.push_back(static_cast<char>((bits >> (16 - 8 * i)) & 0xFF));
        }
    }
    return bytes;
}

}  // namespace qv
