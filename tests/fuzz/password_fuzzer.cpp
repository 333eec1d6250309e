// The stored form of the passwords as a hand-edited or damaged settings file may hold it:
// DecryptPassword on any text, and the cipher both ways.
//
// Input: the stored text, and also a password to store.

#include "fuzz/fuzz_check.h"
#include "shared/base64.h"
#include "shared/password_cipher.h"

#include <string>
#include <string_view>

namespace qv::fuzz {
namespace {

// Bytes that whole groups of four characters decode to; characters after them are ignored.
size_t DecodedLength(std::string_view text) {
    size_t length = 0;
    for (size_t at = 0; at + 4 <= text.size(); at += 4)
        length += text[at + 2] == '=' ? 1 : text[at + 3] == '=' ? 2 : 3;
    return length;
}

bool IsBase64Text(std::string_view text) {
    size_t padding = 0;
    for (char c : text) {
        bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '+' || c == '/';
        if (c == '=')
            ++padding;
        else if (!letter || padding > 0)
            return false;
    }
    return text.size() % 4 == 0 && padding <= 2;
}

}  // namespace
}  // namespace qv::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qv;
    std::string_view input = fuzz::AsText(data, size);

    std::string password = DecryptPassword(input);
    QV_FUZZ_CHECK(password.size() == fuzz::DecodedLength(input));
    // CFB-8 undone and done again gives the ciphertext back.
    QV_FUZZ_CHECK(EncryptPassword(password) == Base64Encode(Base64Decode(input)));

    std::string stored = EncryptPassword(input);
    QV_FUZZ_CHECK(stored.size() == 4 * ((size + 2) / 3));
    QV_FUZZ_CHECK(fuzz::IsBase64Text(stored));
    QV_FUZZ_CHECK(DecryptPassword(stored) == input);
    return 0;
}
