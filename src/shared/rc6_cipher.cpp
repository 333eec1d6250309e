#include "shared/rc6_cipher.h"

#include "shared/secure_wipe.h"

#include <tomcrypt.h>
#include <stdexcept>
#include <string>

namespace qv {

namespace {
constexpr int kRounds = 20;
}

struct Rc6Cipher::State {
    symmetric_key key;
};

Rc6Cipher::Rc6Cipher(std::span<const std::uint8_t> key) : m_state(std::make_unique<State>()) {
    int result = rc6_setup(key.data(), static_cast<int>(key.size()), kRounds, &m_state->key);
    if (result != CRYPT_OK) {
        WipeWithOnes(&m_state->key, sizeof m_state->key);
        throw std::invalid_argument(std::string("RC6 key setup: ") + error_to_string(result));
    }
}

Rc6Cipher::~Rc6Cipher() {
    rc6_done(&m_state->key);
    WipeWithOnes(&m_state->key, sizeof m_state->key);
}

void Rc6Cipher::Encrypt(const Block& plain, Block& cipher) const {
    // Cannot fail once the key is set up: the key and both blocks are always valid.
    rc6_ecb_encrypt(plain.data(), cipher.data(), &m_state->key);
}

}  // namespace qv
