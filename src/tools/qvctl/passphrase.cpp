/*
 * Reads the installation's pass phrase for the password verbs, warning on standard error when it
 * is the built-in one, and stores a password setting encrypted under a pass phrase, or deletes the
 * setting when the password is blank. PassphraseFor supplies the pass phrase that StorePassword
 * takes.
 */
#include "tools/qvctl/passphrase.h"

#include "platform/file_access.h"
#include "shared/password_cipher.h"
#include "shared/settings_store.h"

#include <ostream>

namespace qv::ctl {

std::optional<std::string> PassphraseFor(Invocation& invocation) {
    std::string error;
    std::string passphrase = LoadPassphrase(invocation.paths, &error);
    // Any error text counts as failure, even when a pass phrase came back with it.
    if (!error.empty()) {
        invocation.err << "qvctl: " << error << "\n";
        return std::nullopt;
    }
    if (passphrase == kDefaultPassphrase) {
        const std::string key = invocation.paths.PassphraseFile();
        invocation.err << "qvctl: warning: no pass-phrase key in " << key
                       << ": the built-in pass phrase protects nothing\n"
                       << "qvctl: create the key before storing passwords, as root: (umask 027; "
                          "head -c 24 /dev/urandom | base64 > "
                       << key << "; chgrp " << kAdminGroup << " " << key << ")\n";
    }
    return passphrase;
}

int StorePassword(Invocation& invocation, std::string_view name, std::string_view password,
                  std::string_view passphrase) {
    // An empty password also gives npos here, so it counts as blank and deletes the setting.
    const bool blank = password.find_first_not_of(' ') == std::string_view::npos;
    const std::string stored = blank ? std::string() : EncryptPassword(password, passphrase);
    std::string error = SettingsStore(invocation.paths).Update([&](SettingsDocument& document) {
        if (blank)
            document.Delete(name);
        else
            document.SetString(name, stored);
    });
    return error.empty() ? 0 : Fail(invocation, error);
}

}  // namespace qv::ctl
