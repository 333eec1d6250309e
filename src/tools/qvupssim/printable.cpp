/*
 * Turns raw bytes into one log-friendly line, escaping CR, LF, backslash and non-printing bytes.
 */
#include "tools/qvupssim/printable.h"

namespace qv::sim {

std::string Printable(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (char c : bytes) {
        // The unsigned copy lets bytes above 127 compare as 128 to 255 instead of negative values.
        auto byte = static_cast<unsigned char>(c);
        if (c == '\r') {
            text += "\\r";
        } else if (c == '\n') {
            text += "\\n";
        } else if (c == '\\') {
            text += "\\\\";
        } else if (byte < 0x20 || byte > 0x7E) {
            text += "\\x";
            text += kHex[byte >> 4];
            text += kHex[byte & 0xF];
        } else {
            text += c;
        }
    }
    return text;
}

}  // namespace qv::sim
