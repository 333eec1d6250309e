/*
 * Looks up the numeric ids of the admin group and the service user with the reentrant lookups,
 * doubling the scratch buffer from 4096 bytes for as long as a lookup answers ERANGE. A name that
 * is not found, or any other lookup error, gives nullopt. It also gives an open descriptor a group
 * and then a mode.
 */
#include "platform/file_access.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <vector>

namespace qv {

std::optional<gid_t> AdminGroupId() {
    // getgrnam_r: callers may run on any thread.
    std::vector<char> buffer(4096);
    group entry{};
    group* found = nullptr;
    int error;
    while ((error = ::getgrnam_r(kAdminGroup, &entry, buffer.data(), buffer.size(), &found)) ==
           ERANGE) {
        buffer.resize(buffer.size() * 2);
    }
    if (error != 0 || !found)
        return std::nullopt;
    return found->gr_gid;
}

std::optional<uid_t> ServiceUserId() {
    std::vector<char> buffer(4096);
    passwd entry{};
    passwd* found = nullptr;
    int error;
    while ((error = ::getpwnam_r(kServiceUser, &entry, buffer.data(), buffer.size(), &found)) ==
           ERANGE) {
        buffer.resize(buffer.size() * 2);
    }
    if (error != 0 || !found)
        return std::nullopt;
    return found->pw_uid;
}

// Passing -1 as the owner changes only the group. Failures of either call are ignored, so the file
// keeps whatever it had.
void SetFileAccess(int fd, mode_t mode, std::optional<gid_t> group) {
    if (group)
        (void)::fchown(fd, static_cast<uid_t>(-1), *group);
    // After the group: changing the group clears the set-id bits of the mode.
    (void)::fchmod(fd, mode);
}

}  // namespace qv
