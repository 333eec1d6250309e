/*
 * Inspects and resizes POSIX shared-memory objects through their paths under /dev/shm.
 */
#include "support/shm_object.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace qv::test {

std::string ShmPath(const std::string& name) {
    // Plain concatenation, so `name` needs its leading slash as shm_open names have it: "/qv"
    // gives "/dev/shm/qv".
    return "/dev/shm" + name;
}

std::optional<struct stat> StatShm(const std::string& name) {
    struct stat st {};
    if (::lstat(ShmPath(name).c_str(), &st) != 0)
        return std::nullopt;
    return st;
}

bool ResizeShm(const std::string& name, off_t size) {
    // Without O_CREAT, an absent object gives false.
    int fd = ::shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool resized = ::ftruncate(fd, size) == 0;
    ::close(fd);
    return resized;
}

}  // namespace qv::test
