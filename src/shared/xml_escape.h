#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qv {

// Whether the document writer puts this byte into a value as it is. Only space, "!", ",", "-",
// ".", "/", digits, ":", ";", "=", letters, "[", "\", "]" and "_" are; everything else is
// escaped, so a document is 7-bit ASCII whatever the texts hold.
bool IsPlainXmlByte(unsigned char byte);

// Writes every byte that is not plain as "&#x" + two upper-case hexadecimal digits + ";".
// The escape carries the byte itself, not a Unicode code point.
std::string XmlEscape(std::string_view bytes);

// Reads an element value back:
// - a value starting with "<![CDATA[" (any case) loses its first nine and last three
//   characters and is otherwise taken as it stands;
// - otherwise each "&#x" + two hexadecimal digits is replaced, together with the one character
//   after the digits, by the byte of that value, scanning from the end of the text towards its
//   start; then bytes up to 32 are trimmed from both ends.
// Other entities ("&amp;", "&#38;") stay as text. An "&#x" not followed by two hexadecimal
// digits gives nothing, and `reason` says why ("'&#xZZ' is not a valid character escape").
std::optional<std::string> XmlUnescape(std::string_view value, std::string& reason);

}  // namespace qv
