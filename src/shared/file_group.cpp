/*
 * Gives a file the administrators' group while keeping its owner, ignoring every failure.
 */
#include "shared/file_group.h"

#include <grp.h>
#include <unistd.h>
#include <cerrno>
#include <vector>

namespace qv {

void ShareWithAdminGroup(const std::string& path) {
    // getgrnam_r: callers may run on any thread.
    std::vector<char> buffer(4096);
    group entry{};
    group* found = nullptr;
    int error;
    // ERANGE means the group entry needs a larger buffer, so the buffer doubles: 4096, then 8192
    // and so on.
    while ((error = ::getgrnam_r(kAdminGroup, &entry, buffer.data(), buffer.size(), &found)) ==
           ERANGE) {
        buffer.resize(buffer.size() * 2);
    }
    if (error == 0 && found)
        (void)::chown(path.c_str(), static_cast<uid_t>(-1), found->gr_gid);
}

}  // namespace qv
