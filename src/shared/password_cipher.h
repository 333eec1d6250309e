#pragma once

#include "platform/paths.h"

#include <string>
#include <string_view>

namespace qv {

// The pass phrase an installation uses when it has no key file of its own. Passwords stored
// under one pass phrase read back only under the same one.
inline constexpr std::string_view kDefaultPassphrase = "{3A9C41D7-52E8-4B06-8F1D-C07B294E6A15}";

// The stored form of a password: RC6 keyed with the SHA-1 digest of the pass phrase, in 8-bit
// cipher feedback from the encryption of a zero block, as Base64 text. The same password and
// pass phrase always give the same text. There is no integrity check: a text stored under
// another pass phrase, or damaged, decrypts to other bytes without an error.
std::string EncryptPassword(std::string_view password,
                            std::string_view passphrase = kDefaultPassphrase);
std::string DecryptPassword(std::string_view stored,
                            std::string_view passphrase = kDefaultPassphrase);

// The installation's pass phrase: the content of Paths::PassphraseFile() without its trailing
// line end. The key file lives apart from the settings file so that reading the settings alone
// does not give the passwords away; it is meant to be readable only by root and the service's
// group (mode 0640, group "quorvane"). A missing or empty file gives kDefaultPassphrase. A file
// that exists but cannot be read also gives the default, and `error` (when given) then holds
// the system's message, so that a caller does not store passwords under the wrong pass phrase
// unknowingly.
std::string LoadPassphrase(const Paths& paths, std::string* error = nullptr);

}  // namespace qv
