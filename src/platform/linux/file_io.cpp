#include "platform/file_io.h"

#include "platform/file_access.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace qv {

std::string SystemMessage(int error) {
    return std::strerror(error);
}

std::string WriteErrorMessage(int error) {
    std::string message = SystemMessage(error);
    if (error == EACCES || error == EPERM)
        message +=
            std::string(" (only root and members of the group ") + kAdminGroup + " may write it)";
    return message;
}

int OpenRegularFile(const std::string& path, int flags, std::string& error, mode_t mode) {
    int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0) {
        // A FIFO without a reader, a device without its driver, a directory opened to write.
        error = errno == ENXIO || errno == EISDIR ? kNotRegularFile : SystemMessage(errno);
        return -1;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        int saved = errno;
        ::close(fd);
        error = SystemMessage(saved);
        errno = saved;
        return -1;
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        error = kNotRegularFile;
        errno = EINVAL;
        return -1;
    }
    // Reads and writes of a regular file never wait anyway; the flag is taken off all the same,
    // so that nothing depends on it.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    error.clear();
    return fd;
}

std::optional<std::string> ReadWholeFile(const std::string& path, std::string* error) {
    if (error)
        error->clear();
    std::string openError;
    int fd = OpenRegularFile(path, O_RDONLY, openError);
    if (fd < 0) {
        if (error && (errno != ENOENT || openError == kNotRegularFile))
            *error = openError;
        return std::nullopt;
    }
    std::string data;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            if (error)
                *error = SystemMessage(errno);
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        data.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return data;
}

namespace {

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

std::string DirectoryOf(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The replacement of "dir/name" is first written as "dir/.name.tmp-XXXXXX": hidden, and a name
// nobody else gives a file, so that the leftovers of a killed writer can be told apart.
constexpr std::string_view kTemporaryMark = ".tmp-";
constexpr size_t kRandomLength = 6;  // mkostemp's XXXXXX

std::string TemporaryPrefix(const std::string& path) {
    return "." + BaseName(path) + std::string(kTemporaryMark);
}

bool IsTemporaryOf(std::string_view entry, std::string_view prefix) {
    if (entry.size() != prefix.size() + kRandomLength || entry.substr(0, prefix.size()) != prefix)
        return false;
    for (char c : entry.substr(prefix.size())) {
        bool alphanumeric =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alphanumeric)
            return false;
    }
    return true;
}

// Deletes the temporaries of `path` whose writer died (a kill between their creation and their
// rename), so they do not pile up. A living writer holds a lock on its temporary until it is
// renamed: a temporary that can be locked has nobody writing it.
void RemoveStaleTemporaries(const std::string& path) {
    DIR* directory = ::opendir(DirectoryOf(path).c_str());
    if (!directory)
        return;
    const std::string prefix = TemporaryPrefix(path);
    const int dirFd = ::dirfd(directory);
    while (const dirent* entry = ::readdir(directory)) {
        if (!IsTemporaryOf(entry->d_name, prefix))
            continue;
        int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat held {};
        struct stat named {};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 &&
            S_ISREG(held.st_mode) &&
            ::fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            ::unlinkat(dirFd, entry->d_name, 0);
        }
        ::close(fd);
    }
    ::closedir(directory);
}

// Creates and locks a new temporary for `path`; its name goes to `temp`. mkostemp creates it with
// O_EXCL, and O_NOFOLLOW on top: whatever lies under the name already, link or file, is never
// opened. A concurrent cleanup may delete the file between its creation and the lock: then
// another is made.
int CreateTemporary(const std::string& path, std::string& temp) {
    constexpr int kAttempts = 8;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        temp = DirectoryOf(path) + "/" + TemporaryPrefix(path) + std::string(kRandomLength, 'X');
        int fd = ::mkostemp(temp.data(), O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            return -1;
        struct stat st {};
        while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        if (::fstat(fd, &st) != 0 || st.st_nlink > 0)
            return fd;
        ::close(fd);
    }
    errno = EAGAIN;
    return -1;
}

// Gives the temporary `fd` the access of the regular file it replaces, else `mode` and `group`.
void TakeAccess(int fd, const struct stat* replaced, mode_t mode, std::optional<gid_t> group) {
    if (!replaced) {
        SetFileAccess(fd, mode, group);
        return;
    }
    // Owner and group one at a time: a writer that may not keep the owner (anyone but root)
    // may still keep the group, when it is a member.
    (void)::fchown(fd, replaced->st_uid, static_cast<gid_t>(-1));
    SetFileAccess(fd, replaced->st_mode & 07777, group.value_or(replaced->st_gid));
}

}  // namespace

std::string ReplaceFileAtomically(const std::string& path, std::string_view bytes, mode_t mode,
                                  std::optional<gid_t> group) {
    // lstat: a link in the file's place lends the new file nothing of its target.
    struct stat existing {};
    bool hadFile = ::lstat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
    RemoveStaleTemporaries(path);
    std::string temp;
    int fd = CreateTemporary(path, temp);
    if (fd < 0)
        return WriteErrorMessage(errno);
    // Holds the temporary's lock until the rename, after `fd` is closed.
    int lockFd = ::dup(fd);
    TakeAccess(fd, hadFile ? &existing : nullptr, mode, group);
    bool ok = lockFd >= 0 && WriteAll(fd, bytes) && ::fsync(fd) == 0;
    int savedErrno = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        savedErrno = errno;
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        savedErrno = errno;
    }
    if (!ok)
        ::unlink(temp.c_str());
    if (lockFd >= 0)
        ::close(lockFd);
    if (!ok)
        return WriteErrorMessage(savedErrno);
    int dir = ::open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

FileLock::FileLock(const std::string& path, mode_t mode, std::optional<gid_t> group) {
    m_fd = OpenRegularFile(path, O_RDWR | O_CREAT, m_error, mode);
    if (m_fd < 0) {
        if (m_error != kNotRegularFile)
            m_error = WriteErrorMessage(errno);
        return;
    }
    SetFileAccess(m_fd, mode, group);
    while (::flock(m_fd, LOCK_EX) != 0) {
        if (errno == EINTR)
            continue;
        m_error = SystemMessage(errno);
        ::close(m_fd);
        m_fd = -1;
        return;
    }
}

FileLock::~FileLock() {
    if (m_fd >= 0)
        ::close(m_fd);  // closing releases the lock
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool MayWriteIn(const std::string& directory) {
    return ::access(directory.c_str(), W_OK | X_OK) == 0;
}

long long FileSize(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return -1;
    return static_cast<long long>(st.st_size);
}

std::optional<FileStamp> StampOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return FileStamp{st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec, st.st_size, st.st_ino};
}

}  // namespace qv
