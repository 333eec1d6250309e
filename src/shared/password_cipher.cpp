#include "shared/password_cipher.h"

#include "platform/file_io.h"
#include "shared/base64.h"
#include "shared/rc6_cipher.h"
#include "shared/secure_wipe.h"

#include <tomcrypt.h>
#include <algorithm>

namespace qv {

namespace {

using Digest = std::array<std::uint8_t, 20>;
using Block = Rc6Cipher::Block;

// SHA-1 of the pass phrase's bytes, nothing added: the 160-bit RC6 key.
Digest Sha1Of(std::string_view passphrase) {
    Digest digest{};
    hash_state state;
    sha1_init(&state);
    sha1_process(&state, reinterpret_cast<const unsigned char*>(passphrase.data()),
                 passphrase.size());
    sha1_done(&state, digest.data());
    WipeWithOnes(&state, sizeof state);
    return digest;
}

// The whole cipher state of one call (key, initial vector, feedback register), wiped with
// 0xFF bytes when the call ends.
class Cfb8Cipher {
  public:
    explicit Cfb8Cipher(std::string_view passphrase) : m_key(Sha1Of(passphrase)), m_cipher(m_key) {
        // The initial vector is not stored: it is the encryption of a zero block.
        m_cipher.Encrypt(Block{}, m_iv);
        m_register = m_iv;
    }
    ~Cfb8Cipher() {
        WipeWithOnes(m_key.data(), m_key.size());
        WipeWithOnes(m_iv.data(), m_iv.size());
        WipeWithOnes(m_register.data(), m_register.size());
        WipeWithOnes(m_keystream.data(), m_keystream.size());
    }
    Cfb8Cipher(const Cfb8Cipher&) = delete;
    Cfb8Cipher& operator=(const Cfb8Cipher&) = delete;

    // CFB-8 as in NIST SP 800-38A: the first byte of the encrypted register is combined with
    // the data byte, and the ciphertext byte is shifted into the register's last place.
    std::string Encrypt(std::string_view plain) {
        std::string result(plain.size(), '\0');
        for (size_t i = 0; i < plain.size(); ++i) {
            result[i] = static_cast<char>(Keystream() ^ static_cast<std::uint8_t>(plain[i]));
            Feed(static_cast<std::uint8_t>(result[i]));
        }
        return result;
    }

    std::string Decrypt(std::string_view cipher) {
        std::string result(cipher.size(), '\0');
        for (size_t i = 0; i < cipher.size(); ++i) {
            result[i] = static_cast<char>(Keystream() ^ static_cast<std::uint8_t>(cipher[i]));
            Feed(static_cast<std::uint8_t>(cipher[i]));
        }
        return result;
    }

  private:
    std::uint8_t Keystream() {
        m_cipher.Encrypt(m_register, m_keystream);
        return m_keystream[0];
    }
    void Feed(std::uint8_t cipherByte) {
        std::copy(m_register.begin() + 1, m_register.end(), m_register.begin());
        m_register.back() = cipherByte;
    }

    Digest m_key;
    Rc6Cipher m_cipher;
    Block m_iv{};
    Block m_register{};
    Block m_keystream{};
};

}  // namespace

std::string EncryptPassword(std::string_view password, std::string_view passphrase) {
    Cfb8Cipher cipher(passphrase);
    return Base64Encode(cipher.Encrypt(password));
}

std::string DecryptPassword(std::string_view stored, std::string_view passphrase) {
    Cfb8Cipher cipher(passphrase);
    return cipher.Decrypt(Base64Decode(stored));
}

std::string LoadPassphrase(const Paths& paths, std::string* error) {
    std::string readError;
    std::optional<std::string> content = ReadWholeFile(paths.PassphraseFile(), &readError);
    if (error) {
        *error = readError.empty() ? std::string() : paths.PassphraseFile() + ": " + readError;
    }
    if (!content)
        return std::string(kDefaultPassphrase);
    std::string passphrase = std::move(*content);
    if (!passphrase.empty() && passphrase.back() == '\n')
        passphrase.pop_back();
    if (!passphrase.empty() && passphrase.back() == '\r')
        passphrase.pop_back();
    if (passphrase.empty())
        return std::string(kDefaultPassphrase);
    return passphrase;
}

}  // namespace qv
