#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>

namespace qv::test {

// A POSIX shared-memory object seen from outside, as another local process could see it. glibc
// keeps each object as a file of /dev/shm named after it.
std::string ShmPath(const std::string& name);
// The object under the name itself, a symbolic link not followed; nothing when absent.
std::optional<struct stat> StatShm(const std::string& name);
// Truncates or grows the object, as any process that may write it can; false when it fails.
bool ResizeShm(const std::string& name, off_t size);

}  // namespace qv::test
