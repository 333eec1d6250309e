#pragma once

#include "notify/accounts.h"
#include "shared/settings_store.h"

#include <string>
#include <string_view>

namespace qv {

// The mail and instant-message accounts as the Events tab's account editors keep them in the
// settings. Passwords are stored encrypted under `passphrase`; a password that is blank once
// trimmed deletes the stored one.

// Writes "SMTPHost", "SMTPPort", "SMTPLogin", "SMTPEmailFrom", "SMTPAuth" and "SMTPPassword".
// Returns "" or the error.
std::string SaveSmtpAccount(SettingsStore& store, const SmtpAccount& account,
                            std::string_view passphrase);
// Reads back into `account` the values that exist; a missing "SMTPAuth" is 0 (none).
// Throws SettingTypeError for a value of the wrong type.
void ReadSmtpAccount(const SettingsReader& settings, std::string_view passphrase,
                     SmtpAccount& account);

// Writes "ICQServer", "ICQPort", "ICQUIN", "ICQPassword" and the six "Proxy..." values.
std::string SaveIcqAccount(SettingsStore& store, const IcqAccount& account,
                           std::string_view passphrase);
// Reads back into `account` the values that exist; a missing "ProxyType" is 0 (none).
void ReadIcqAccount(const SettingsReader& settings, std::string_view passphrase,
                    IcqAccount& account);

}  // namespace qv
