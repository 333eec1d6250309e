#include "platform/log_files.h"

#include "platform/file_access.h"
#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace qv {

long long DiskLogFiles::Size(const std::string& path) {
    return FileSize(path);
}

bool DiskLogFiles::Exists(const std::string& path) {
    return FileExists(path);
}

bool DiskLogFiles::Remove(const std::string& path) {
    return ::unlink(path.c_str()) == 0;
}

bool DiskLogFiles::Rename(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0;
}

LogFiles::AppendResult DiskLogFiles::Append(const std::string& path, std::string_view bytes,
                                            mode_t mode) {
    // O_APPEND makes each line one atomic append, so the service and the manager can write the
    // same log without a lock. O_NOFOLLOW: a link planted in the file's place must not lead the
    // service (or root, who may start it by hand) to any other file.
    // A FIFO or a device in the file's place is refused without waiting for it.
    constexpr int kFlags = O_WRONLY | O_APPEND;
    std::string error;
    int fd = OpenRegularFile(path, kFlags, error);
    if (fd < 0 && errno == ENOENT && error != kNotRegularFile) {
        // Whoever creates the file gives it its mode and group; O_EXCL tells who that is.
        fd = OpenRegularFile(path, kFlags | O_CREAT | O_EXCL, error, mode);
        if (fd >= 0) {
            SetFileAccess(fd, mode, m_group);
        } else if (errno == EEXIST) {
            fd = OpenRegularFile(path, kFlags, error);
        }
    }
    if (fd < 0)
        return {Outcome::CannotOpen, error == kNotRegularFile ? error : WriteErrorMessage(errno)};
    AppendResult result;
    ssize_t n;
    do {
        n = ::write(fd, bytes.data(), bytes.size());
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        result = {errno == ENOSPC ? Outcome::ShortWrite : Outcome::Failed, SystemMessage(errno)};
    } else if (static_cast<size_t>(n) < bytes.size()) {
        result = {Outcome::ShortWrite, "short write"};
    }
    ::close(fd);
    return result;
}

namespace {

// Whether standard error is the journal's stream: systemd sets JOURNAL_STREAM to its device and
// inode, and children inherit the variable while their standard error may lead elsewhere.
bool StandardErrorIsJournal() {
    const char* stream = std::getenv("JOURNAL_STREAM");
    unsigned long long device = 0, inode = 0;
    struct stat status {};
    return stream && std::sscanf(stream, "%llu:%llu", &device, &inode) == 2 &&
           ::fstat(STDERR_FILENO, &status) == 0 && status.st_dev == device &&
           status.st_ino == inode;
}

}  // namespace

Syslog::Syslog() {
    // Without the journal on standard error (a terminal, a test, a host without a syslog
    // daemon), the reports are copied there too; under systemd they would appear twice.
    ::openlog("QV_Manager", LOG_PID | (StandardErrorIsJournal() ? 0 : LOG_PERROR), LOG_DAEMON);
}

Syslog::~Syslog() {
    ::closelog();
}

void Syslog::Report(std::string_view line, bool error) {
    ::syslog(error ? LOG_ERR : LOG_INFO, "%.*s", static_cast<int>(line.size()), line.data());
}

}  // namespace qv
