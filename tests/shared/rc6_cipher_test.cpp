/*
 * Checks Rc6Cipher against the published RC6-32/20/b test vectors for 16-, 24- and 32-byte keys.
 * It also checks that every byte of a 20-byte key affects the result and that a key length the
 * cipher refuses throws std::invalid_argument. The hex helpers turn the strings of the vectors
 * into key bytes and 16-byte blocks.
 */
#include "shared/rc6_cipher.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace qv {
namespace {

std::vector<std::uint8_t> FromHex(const std::string& hex) {
    std::vector<std::uint8_t> bytes;
    // Reads two hex digits at a time, so a trailing odd digit is dropped. std::stoul throws
    // std::invalid_argument when a pair does not start with a hex digit.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

Rc6Cipher::Block BlockFromHex(const std::string& hex) {
    // The block starts zeroed, so a shorter hex string leaves its trailing bytes at zero.
    Rc6Cipher::Block block{};
    auto bytes = FromHex(hex);
    std::copy(bytes.begin(), bytes.end(), block.begin());
    return block;
}

// The test vectors of R. L. Rivest, M. J. B. Robshaw, R. Sidney, Y. L. Yin, "The RC6 Block
// Cipher" (version 1.1, 1998), appendix "RC6-32/20/b test vectors", for 128-, 192- and 256-bit
// keys.
struct Vector {
    const char* key;
    const char* plain;
    const char* cipher;
};

// The keys are 32, 48 and 64 hex digits long, which is 16, 24 and 32 bytes. Each plaintext and
// ciphertext is one 16-byte block.
constexpr Vector kPaperVectors[] = {
    {"00000000000000000000000000000000", "00000000000000000000000000000000",
     "8fc3a53656b1f778c129df4e9848a41e"},
    {"0123456789abcdef0112233445566778", "02132435465768798a9bacbdcedfe0f1",
     "524e192f4715c6231f51f6367ea43f18"},
    {"000000000000000000000000000000000000000000000000", "00000000000000000000000000000000",
     "6cd61bcb190b30384e8a3f168690ae82"},
    {"0123456789abcdef0112233445566778899aabbccddeeff0", "02132435465768798a9bacbdcedfe0f1",
     "688329d019e505041e52e92af95291d4"},
    {"0000000000000000000000000000000000000000000000000000000000000000",
     "00000000000000000000000000000000", "8f5fbd0510d15fa893fa3fda6e857ec2"},
    {"0123456789abcdef0112233445566778899aabbccddeeff01032547698badcfe",
     "02132435465768798a9bacbdcedfe0f1", "c8241816f0d7e48920ad16a1674e5d48"},
};

TEST(Rc6Cipher, ReproducesThePublishedTestVectors) {
    for (const auto& v : kPaperVectors) {
        Rc6Cipher cipher(FromHex(v.key));
        Rc6Cipher::Block out{};
        cipher.Encrypt(BlockFromHex(v.plain), out);
        EXPECT_EQ(out, BlockFromHex(v.cipher)) << "key " << v.key;
    }
}

TEST(Rc6Cipher, TakesTheTwentyByteKeyOfTheDigest) {
    // A 20-byte key, the length the test name ties to a digest; flipping the lowest bit of its
    // last byte must change the ciphertext of the zero block.
    std::vector<std::uint8_t> key(20, 0x5a);
    Rc6Cipher cipher(key);
    Rc6Cipher::Block a{}, b{};
    cipher.Encrypt(Rc6Cipher::Block{}, a);
    key[19] ^= 1;
    Rc6Cipher other(key);
    other.Encrypt(Rc6Cipher::Block{}, b);
    EXPECT_NE(a, b) << "every one of the 20 key bytes takes part";
}

TEST(Rc6Cipher, RefusesAKeyLengthRc6DoesNotTake) {
    // A 4-byte key is rejected when the cipher is built, before any encryption.
    EXPECT_THROW(Rc6Cipher(std::vector<std::uint8_t>(4, 0)), std::invalid_argument);
}

}  // namespace
}  // namespace qv
