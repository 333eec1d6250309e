#pragma once

#include "tools/qvctl/command.h"

#include <optional>
#include <string>
#include <string_view>

namespace qv::ctl {

// The installation's pass phrase, for a verb that encrypts or decrypts a password. When it is
// the built-in one (no key file, or an empty one), which anyone who has this program knows, a
// warning on standard error says so and how to create the key. Nothing, after the error is
// reported, when the key file exists but cannot be read.
std::optional<std::string> PassphraseFor(Invocation& invocation);

// Stores `password` encrypted under `passphrase` as the setting `name`; a blank one (spaces
// only) deletes the value instead, as the desktop manager does. 0, or 1 after the error is
// reported.
int StorePassword(Invocation& invocation, std::string_view name, std::string_view password,
                  std::string_view passphrase);

}  // namespace qv::ctl
