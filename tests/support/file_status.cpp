/*
 * Helpers that inspect a path without following a link at its name, and that run a check as the
 * unprivileged user nobody in a forked child, which reports the result through its exit code.
 */
#include "support/file_status.h"

#include "platform/file_access.h"

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qv::test {

std::optional<struct stat> StatusOf(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0)
        return std::nullopt;
    return status;
}

mode_t ModeOf(const std::string& path) {
    auto status = StatusOf(path);
    // Masking with 07777 keeps the permission, set-id and sticky bits and drops the file-type
    // bits.
    return status ? status->st_mode & 07777 : 0;
}

gid_t ExpectedGroupOfSharedFiles() {
    return AdminGroupId().value_or(::getegid());
}

std::optional<bool> RunAsNobody(const std::function<bool()>& attempt) {
    if (::geteuid() != 0)
        return std::nullopt;
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody)
        return std::nullopt;
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    pid_t child = ::fork();
    if (child < 0)
        return std::nullopt;
    if (child == 0) {
        // Group list first, user last: once the user is nobody, nothing else may be changed.
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
            ::_exit(2);
        ::_exit(attempt() ? 0 : 1);
    }
    int status = 0;
    // Exit code 2 means the child could not change identity and is reported like being unable to
    // try at all; only codes 0 and 1 carry the answer from attempt.
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 2)
        return std::nullopt;
    return WEXITSTATUS(status) == 0;
}

}  // namespace qv::test
