/*
 * Tests EncryptPassword and DecryptPassword, which turn a password of any bytes into Base64 text
 * and back under a passphrase, or under kDefaultPassphrase when none is given. It also tests
 * LoadPassphrase, which reads the passphrase from a file in the home directory given to
 * PathsForHome. No salt or length is added, so equal inputs give equal text and the stored bytes
 * match the password's length. One test rebuilds the stored form by hand with Rc6Cipher.
 */
#include "shared/password_cipher.h"

#include "shared/base64.h"
#include "shared/rc6_cipher.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cstring>

namespace qv {
namespace {

TEST(PasswordCipher, RoundTripsEveryByteString) {
    const std::string passwords[] = {
        "",
        "a",
        "secret",
        "  spaces around  ",
        "caf\xe9 \xff\x80\x7f",
        std::string("nul\0inside", 10),
        std::string(200, 'x'),
    };
    for (const auto& password : passwords) {
        // Covers empty input, high bytes, an embedded NUL and a long input.
        std::string stored = EncryptPassword(password);
        EXPECT_EQ(DecryptPassword(stored), password) << stored;
        EXPECT_EQ(Base64Decode(stored).size(), password.size()) << "no padding, no prefix";
    }
}

TEST(PasswordCipher, StoredLengthFollowsTheGroupsOfThree) {
    struct Case {
        const char* password;
        const char* ending;
    } cases[] = {{"a", "=="}, {"ab", "="}, {"abc", ""}, {"abcd", "=="}};
    for (const auto& c : cases) {
        std::string stored = EncryptPassword(c.password);
        // Base64 of n bytes takes (n + 2) / 3 groups of four characters: 4 bytes give 2 groups, 8
        // characters ending in == for the single byte in the last group.
        EXPECT_EQ(stored.size(), (std::strlen(c.password) + 2) / 3 * 4) << c.password;
        std::string ending(c.ending);
        EXPECT_EQ(stored.substr(stored.size() - ending.size()), ending) << stored;
        // The character before the padding is data, so the padding count is exact.
        EXPECT_NE(stored[stored.size() - ending.size() - 1], '=') << stored;
    }
    EXPECT_EQ(EncryptPassword(""), "");
    EXPECT_EQ(DecryptPassword(""), "");
}

TEST(PasswordCipher, SamePasswordAndPassphraseGiveTheSameText) {
    // No random salt: the output depends only on the password and the passphrase.
    EXPECT_EQ(EncryptPassword("secret"), EncryptPassword("secret"));
    EXPECT_EQ(EncryptPassword("secret", "other"), EncryptPassword("secret", "other"));
    EXPECT_NE(EncryptPassword("secret"), EncryptPassword("secret", "other"));
    EXPECT_NE(EncryptPassword("secret"), EncryptPassword("secreT"));
}

TEST(PasswordCipher, WrongPassphraseGivesOtherBytesWithoutAnError) {
    std::string stored = EncryptPassword("secret", "first phrase");
    std::string wrong = DecryptPassword(stored, "second phrase");
    // A wrong passphrase goes undetected; the result keeps the length and differs in content.
    EXPECT_EQ(wrong.size(), 6u);
    EXPECT_NE(wrong, "secret");
}

// Pinned once from this implementation; guards the stored form against later changes, since
// passwords already stored must keep reading back.
TEST(PasswordCipher, KnownAnswer) {
    EXPECT_EQ(EncryptPassword("Quorvane UPS password \xe4\xf6"),
              "F5u3EmYmO1ljy0r6bXVRC7UuFX5dnsSe");
}

// Builds the stored form step by step from its definition, with the key taken from a digest
// computed outside this code (sha1sum of the default pass phrase): the initial vector is the
// encryption of a zero block, each byte is combined with the first byte of the encrypted
// register, and the ciphertext byte is shifted in at the register's end.
TEST(PasswordCipher, IsRc6InEightBitFeedbackKeyedWithTheSha1OfThePassphrase) {
    const std::uint8_t digest[20] = {0x0f, 0x29, 0x0e, 0xea, 0x52, 0x18, 0x05, 0xf3, 0x78, 0x76,
                                     0x5d, 0x3e, 0xd9, 0x59, 0x3c, 0xd3, 0x31, 0x75, 0x0b, 0xa9};
    Rc6Cipher rc6(digest);
    Rc6Cipher::Block reg{}, out{};
    rc6.Encrypt(Rc6Cipher::Block{}, reg);
    const std::string plain = "pw\x90\x01";
    std::string cipher;
    for (char p : plain) {
        rc6.Encrypt(reg, out);
        char c = static_cast<char>(static_cast<std::uint8_t>(p) ^ out[0]);
        cipher.push_back(c);
        // Rotating left by one byte and then overwriting the last byte drops the oldest register
        // byte and appends the ciphertext byte, so decryption can rebuild the same register from
        // the stored text.
        std::rotate(reg.begin(), reg.begin() + 1, reg.end());
        reg.back() = static_cast<std::uint8_t>(c);
    }
    // Comparing the Base64 forms checks the encoding along with the cipher.
    EXPECT_EQ(EncryptPassword(plain), Base64Encode(cipher));
}

class PassphraseFile : public ::testing::Test {
  protected:
    // Each test gets its own empty home directory, so the passphrase file starts absent.
    test::TempDir m_home;
    Paths m_paths = PathsForHome(m_home.Path());
};

TEST_F(PassphraseFile, MissingOrEmptyFileGivesTheDefault) {
    std::string error = "not cleared";
    // A missing file is no error: the error text is cleared and the default returned.
    EXPECT_EQ(LoadPassphrase(m_paths, &error), kDefaultPassphrase);
    EXPECT_EQ(error, "");
    // A file holding only a line end counts as empty.
    for (const char* content : {"", "\n", "\r\n"}) {
        test::WriteFile(m_paths.PassphraseFile(), content);
        EXPECT_EQ(LoadPassphrase(m_paths), kDefaultPassphrase) << "content: " << content;
    }
}

TEST_F(PassphraseFile, ContentWithoutItsLineEndIsThePassphrase) {
    struct Case {
        const char* content;
        const char* passphrase;
    } cases[] = {
        {"local phrase", "local phrase"},     {"local phrase\n", "local phrase"},
        {"local phrase\r\n", "local phrase"}, {" spaced \n", " spaced "},
        {"two\nlines\n", "two\nlines"},
    };
    for (const auto& c : cases) {
        test::WriteFile(m_paths.PassphraseFile(), c.content);
        EXPECT_EQ(LoadPassphrase(m_paths), c.passphrase) << c.content;
    }
}

TEST_F(PassphraseFile, UnreadableFileIsReportedAndGivesTheDefault) {
    // Skipped as root, whose reads ignore the mode 0 that makes the file unreadable here.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads any file";
    test::WriteFile(m_paths.PassphraseFile(), "local phrase\n");
    ASSERT_EQ(::chmod(m_paths.PassphraseFile().c_str(), 0), 0);
    std::string error;
    EXPECT_EQ(LoadPassphrase(m_paths, &error), kDefaultPassphrase);
    // The error names the file and carries the system's message, while the default passphrase is
    // still returned.
    EXPECT_NE(error.find(m_paths.PassphraseFile()), std::string::npos) << error;
    EXPECT_NE(error.find("Permission denied"), std::string::npos) << error;
}

}  // namespace
}  // namespace qv
