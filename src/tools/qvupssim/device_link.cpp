/*
 * Gives the simulated device its public name through a symbolic link. PlaceLink builds the link
 * under a temporary name carrying the process id and renames it over the link; RemoveLink deletes
 * the link only when it still reads back as the target.
 */
#include "tools/qvupssim/device_link.h"

#include "platform/file_io.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>

namespace qv::sim {

std::string PlaceLink(const std::string& link, const std::string& target) {
    struct stat existing {};
    if (::lstat(link.c_str(), &existing) == 0 && !S_ISLNK(existing.st_mode)) {
        return link + " exists and is not a symbolic link";
    }
    // Build the link beside its place and rename it there, so the name never points nowhere.
    std::string temporary = link + ".qvupssim-" + std::to_string(::getpid());
    ::unlink(temporary.c_str());
    if (::symlink(target.c_str(), temporary.c_str()) != 0) {
        return link + ": " + SystemMessage(errno);
    }
    if (::rename(temporary.c_str(), link.c_str()) != 0) {
        std::string error = link + ": " + SystemMessage(errno);
        ::unlink(temporary.c_str());
        return error;
    }
    return {};
}

void RemoveLink(const std::string& link, const std::string& target) {
    char points[4096];
    auto length = ::readlink(link.c_str(), points, sizeof points);
    // readlink does not end its result with a NUL, so only length bytes are compared with target.
    if (length < 0 || std::string(points, static_cast<size_t>(length)) != target)
        return;
    ::unlink(link.c_str());
}

}  // namespace qv::sim
