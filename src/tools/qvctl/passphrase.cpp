#include "tools/qvctl/passphrase.h"

#include "platform/file_access.h"
#include "shared/password_cipher.h"

#include <ostream>

namespace qv::ctl {

std::optional<std::string> PassphraseFor(Invocation& invocation) {
    std::string error;
    std::string passphrase = LoadPassphrase(invocation.paths, &error);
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

}  // namespace qv::ctl
