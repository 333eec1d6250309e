#pragma once

#include <string>
#include <string_view>

namespace qv {

// Standard Base64 (A-Z, a-z, 0-9, "+", "/") with "=" padding to a multiple of four characters
// and no line breaks: every started group of three bytes gives four characters.
std::string Base64Encode(std::string_view bytes);

// Decodes whole groups of four characters; characters after the last whole group are ignored,
// so a text shorter than four characters gives no bytes. In a group, "=" as third character
// makes it yield one byte, "=" as fourth character two, otherwise three. Never fails: a
// character outside the alphabet (including "=" in the first two places) counts as the value 0,
// so a damaged text still gives as many bytes as an intact one of its length.
std::string Base64Decode(std::string_view text);

}  // namespace qv
