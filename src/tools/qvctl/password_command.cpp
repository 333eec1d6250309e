// qvctl password: the stored form of a password under this installation's pass phrase, and back;
// and a password setting typed in, never given on the command line.
#include "platform/secret_input.h"
#include "shared/password_cipher.h"
#include "shared/secure_wipe.h"
#include "shared/setting_names.h"
#include "shared/settings_store.h"
#include "tools/qvctl/command.h"
#include "tools/qvctl/passphrase.h"

#include <ostream>

namespace qv::ctl {

namespace {

constexpr const char* kUsage = "password encrypt | decrypt BASE64 | set NAME";

// "ServerPassword, SMTPPassword, ...": the settings that hold a password.
std::string PasswordSettingNames() {
    std::string names;
    for (const SettingInfo& info : AllSettings()) {
        if (info.kind == SettingKind::Encrypted)
            names += (names.empty() ? "" : ", ") + std::string(info.name);
    }
    return names;
}

// Reads the password from the terminal without echo, or from standard input, and stores it
// encrypted under the setting's name; a blank one (spaces only) deletes the value, as the
// desktop manager does.
int Set(Invocation& invocation, const std::string& name) {
    const SettingInfo* info = FindSetting(name);
    if (!info || info->kind != SettingKind::Encrypted) {
        return Fail(invocation, name + " is not a password; one of " + PasswordSettingNames(),
                    kUsageError);
    }
    auto passphrase = PassphraseFor(invocation);
    if (!passphrase)
        return 1;
    std::string error;
    std::optional<std::string> password =
        ReadSecretLine("Password for " + std::string(info->name) + ": ", error);
    if (!password)
        return Fail(invocation, error.empty() ? "no password on standard input" : error);
    int status = StorePassword(invocation, info->name, *password, *passphrase);
    WipeWithOnes(password->data(), password->size());
    return status;
}

// Prints the stored form of a password read as Set reads it.
int Encrypt(Invocation& invocation) {
    auto passphrase = PassphraseFor(invocation);
    if (!passphrase)
        return 1;
    std::string error;
    std::optional<std::string> password = ReadSecretLine("Password: ", error);
    if (!password)
        return Fail(invocation, error.empty() ? "no password on standard input" : error);
    invocation.out << EncryptPassword(*password, *passphrase) << "\n";
    WipeWithOnes(password->data(), password->size());
    return 0;
}

int RunPassword(Invocation& invocation) {
    const auto& args = invocation.args;
    const std::string action = args.empty() ? "" : args[0];
    if (action == "encrypt" && args.size() == 2) {
        return Fail(invocation,
                    "the password is read at the prompt or from standard input, never from the "
                    "command line, where every local user sees it",
                    kUsageError);
    }
    if (action == "encrypt" && args.size() == 1)
        return Encrypt(invocation);
    if (args.size() != 2 || (action != "decrypt" && action != "set"))
        return Fail(invocation, std::string("usage: qvctl ") + kUsage, kUsageError);
    if (action == "set")
        return Set(invocation, args[1]);
    auto passphrase = PassphraseFor(invocation);
    if (!passphrase)
        return 1;
    invocation.out << DecryptPassword(args[1], *passphrase) << "\n";
    return 0;
}

const Registration kRegistration("password", kUsage, RunPassword);

}  // namespace

}  // namespace qv::ctl
