// qvctl password: the stored form of a password under this installation's pass phrase, and back.
#include "shared/password_cipher.h"
#include "tools/qvctl/command.h"

#include <ostream>

namespace qv::ctl {

namespace {

constexpr const char* kUsage = "password encrypt TEXT | decrypt BASE64";

int RunPassword(Invocation& invocation) {
    const auto& args = invocation.args;
    if (args.size() != 2 || (args[0] != "encrypt" && args[0] != "decrypt")) {
        invocation.err << "qvctl: usage: qvctl " << kUsage << "\n";
        return kUsageError;
    }
    std::string error;
    std::string passphrase = LoadPassphrase(invocation.paths, &error);
    if (!error.empty()) {
        invocation.err << "qvctl: " << error << "\n";
        return 1;
    }
    invocation.out << (args[0] == "encrypt" ? EncryptPassword(args[1], passphrase)
                                            : DecryptPassword(args[1], passphrase))
                   << "\n";
    return 0;
}

const Registration kRegistration("password", kUsage, RunPassword);

}  // namespace

}  // namespace qv::ctl
