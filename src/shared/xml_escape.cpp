#include "shared/xml_escape.h"

#include "shared/text.h"

#include <algorithm>

namespace qv {

namespace {

constexpr std::string_view kCdataStart = "<![CDATA[";
constexpr size_t kCdataEndLength = 3;  // "]]>"

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

}  // namespace

bool IsPlainXmlByte(unsigned char byte) {
    if ((byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
        (byte >= 'a' && byte <= 'z')) {
        return true;
    }
    return std::string_view(" !,-./:;=[\\]_").find(static_cast<char>(byte)) !=
           std::string_view::npos;
}

std::string XmlEscape(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string result;
    result.reserve(bytes.size());
    for (char c : bytes) {
        auto byte = static_cast<unsigned char>(c);
        if (IsPlainXmlByte(byte)) {
            result.push_back(c);
        } else {
            result += "&#x";
            result.push_back(kHex[byte >> 4]);
            result.push_back(kHex[byte & 0x0F]);
            result.push_back(';');
        }
    }
    return result;
}

std::optional<std::string> XmlUnescape(std::string_view value, std::string& reason) {
    if (IStartsWith(value, kCdataStart)) {
        size_t cut = kCdataStart.size() + kCdataEndLength;
        if (value.size() <= cut)
            return std::string();
        return std::string(value.substr(kCdataStart.size(), value.size() - cut));
    }
    // The scan runs from the end over the text as replaced so far: the text at position i is
    // value[i] followed by the already scanned tail. The tail is kept reversed so that a
    // replacement costs constant time and a long value stays linear to read.
    std::string tail;
    tail.reserve(value.size());
    for (size_t i = value.size(); i-- > 0;) {
        size_t n = tail.size();
        auto after = [&](size_t k) { return tail[n - 1 - k]; };  // k-th character after i
        if (value[i] != '&' || n < 2 || after(0) != '#' || after(1) != 'x') {
            tail.push_back(value[i]);
            continue;
        }
        int high = n > 2 ? HexValue(after(2)) : -1;
        int low = n > 3 ? HexValue(after(3)) : -1;
        if (high < 0 || low < 0) {
            std::string escape = "&#x";
            for (size_t k = 2; k < std::min<size_t>(n, 4); ++k)
                escape.push_back(after(k));
            // The digits may be bytes that earlier escapes made.
            reason = "'" + EscapeControlBytes(escape) + "' is not a valid character escape";
            return std::nullopt;
        }
        // Drop "#x", the two digits and the one character after them; "&" becomes the byte.
        tail.resize(n - std::min<size_t>(n, 5));
        tail.push_back(static_cast<char>(high * 16 + low));
    }
    std::reverse(tail.begin(), tail.end());
    return Trim(tail);
}

}  // namespace qv
