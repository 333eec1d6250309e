#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

namespace qv {

// The RC6 block cipher as published (32-bit words, 20 rounds, 16-byte blocks), through
// LibTomCrypt. The round keys are overwritten with 0xFF bytes when the object dies.
class Rc6Cipher {
  public:
    static constexpr std::size_t kBlockSize = 16;
    using Block = std::array<std::uint8_t, kBlockSize>;

    // Throws std::invalid_argument for a key length RC6 does not take (8 to 128 bytes).
    explicit Rc6Cipher(std::span<const std::uint8_t> key);
    ~Rc6Cipher();
    Rc6Cipher(const Rc6Cipher&) = delete;
    Rc6Cipher& operator=(const Rc6Cipher&) = delete;

    void Encrypt(const Block& plain, Block& cipher) const;

  private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace qv
