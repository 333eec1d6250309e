#include "platform/shared_memory.h"

#include "platform/file_access.h"

#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

// Lifetime of a POSIX shared-memory object, which the system would otherwise keep until it is
// unlinked. Every process holding the object keeps a shared flock on its descriptor.
//
// - Opening: shm_open, then try LOCK_EX | LOCK_NB. Getting it means nobody holds the object: it
//   is new, or left behind by a process that was killed. The opener then truncates it to zero
//   and to the wanted size (so no old byte survives), lets the caller fill it, and goes down to
//   LOCK_SH. Not getting it means others hold it: a blocking LOCK_SH waits out an opener that is
//   still filling it, and the object is adopted as it is.
// - Closing: try LOCK_EX | LOCK_NB; the process that gets it is the last holder and unlinks.
// - Races: after every lock the opener checks that the object still has a name (st_nlink > 0).
//   A last holder may unlink it between our shm_open and our lock, and the flock conversions
//   are not atomic; an opener that finds its object unlinked starts again and creates a new one.
//   The closer checks the link count as well, so it never unlinks a newer object of the same
//   name that another opener created after an earlier closer unlinked ours.
//
// The name lives in a directory every local user may write to, so the keeper (the service,
// which acts on what the board says) trusts nothing it finds there. It makes the object with
// O_EXCL; what it finds instead is used only when it is a plain file of its own user with the
// board's mode and group, and is otherwise unlinked (the directory is sticky: the keeper can,
// its owner can, nobody else can) and made anew. It never waits on another process's lock: an
// exclusive lock held past a moment is hostile, and that object is replaced as well. A member of
// the group may still truncate the object; the keeper then brings it back to its size.
// Symbolic links are never followed: O_NOFOLLOW on every open, and unlink removes the link.

namespace qv {

namespace {

// Opens that keep losing races give up after this many rounds. The keeper's rounds end mostly
// in replacing what another process put there; it gives up sooner and tries again later.
constexpr int kMaxOpenAttempts = 1000;
constexpr int kMaxKeeperAttempts = 20;
// How many milliseconds the keeper gives an opener that is filling the object.
constexpr int kKeeperLockTries = 10;
constexpr mode_t kBoardMode = 0660;

int LockRetrying(int fd, int operation) {
    int result;
    do {
        result = ::flock(fd, operation);
    } while (result != 0 && errno == EINTR);
    return result;
}

bool TrySharedLock(int fd) {
    for (int i = 0; i < kKeeperLockTries; ++i) {
        if (::flock(fd, LOCK_SH | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    errno = EWOULDBLOCK;
    return false;
}

bool Unlinked(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) != 0 || st.st_nlink == 0;
}

bool InGroup(gid_t gid) {
    int count = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(static_cast<size_t>(std::max(count, 0)));
    count = ::getgroups(count, groups.data());
    return ::getegid() == gid ||
           (count > 0 && std::find(groups.begin(), groups.begin() + count, gid) != groups.end());
}

// The members of "quorvane" administer the UPS: the service and their manager share the board.
// Only root or a member may hand a file to that group; anyone else gives it their own group.
gid_t BoardGroup() {
    std::optional<gid_t> shared = AdminGroupId();
    if (shared && (::geteuid() == 0 || InGroup(*shared)))
        return *shared;
    return ::getegid();
}

// The umask may have taken the group's bits away.
void SetBoardAccess(int fd, gid_t group) {
    (void)::fchmod(fd, kBoardMode);
    (void)::fchown(fd, static_cast<uid_t>(-1), group);
}

// What the keeper takes for its own board.
bool KeeperMayUse(const struct stat& st, gid_t group) {
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 07777 & ~kBoardMode) == 0 && st.st_gid == group;
}

// What the other programs adopt: an object of the installed service's user, of root (the
// service started by hand) or of their own user, never one that another user put under the
// name.
bool AdopterMayUse(const struct stat& st) {
    return S_ISREG(st.st_mode) &&
           (st.st_uid == 0 || st.st_uid == ::geteuid() || st.st_uid == ServiceUserId());
}

// Errors of an open that mean something the keeper cannot use sits under the name: a
// symbolic link, another user's object or a socket. (glibc reports a directory as EINVAL, like
// a name it refuses; that one stays, and the keeper reports it.)
bool SomethingElseThere(int error) {
    return error == ELOOP || error == EACCES || error == ENXIO;
}

// Maps the object, lets `initialise` fill it and unmaps it; false with errno when it cannot
// be mapped.
bool Fill(int fd, size_t size, const SharedMemory::Initialiser& initialise) {
    void* fresh = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (fresh == MAP_FAILED)
        return false;
    if (initialise)
        initialise({static_cast<uint8_t*>(fresh), size});
    ::munmap(fresh, size);
    return true;
}

}  // namespace

SharedMemory::~SharedMemory() {
    Close();
}

SharedMemory::Result SharedMemory::Fail(Result result, int error) {
    m_error = SystemMessage(error);
    return result;
}

std::optional<SharedMemory::Result> SharedMemory::Replace(const std::string& name) {
    if (::shm_unlink(name.c_str()) != 0 && errno != ENOENT)
        return Fail(Result::OpenError, errno);
    return std::nullopt;
}

SharedMemory::Result SharedMemory::Open(const std::string& name, size_t size, Mode mode,
                                        const Initialiser& initialise) {
    Close();
    m_error.clear();
    if (mode != Mode::OpenExisting && size == 0)
        return Fail(Result::OpenError, EINVAL);
    const gid_t group = BoardGroup();
    const int attempts = mode == Mode::Keep ? kMaxKeeperAttempts : kMaxOpenAttempts;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (auto result = TryOpen(name, size, mode, group, initialise))
            return *result;
    }
    return Fail(Result::OpenError, EAGAIN);
}

std::optional<SharedMemory::Result> SharedMemory::TryOpen(const std::string& name, size_t size,
                                                          Mode mode, unsigned group,
                                                          const Initialiser& initialise) {
    const bool keeper = mode == Mode::Keep;
    int fd;
    if (keeper) {
        fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        kBoardMode);
        if (fd >= 0) {
            SetBoardAccess(fd, group);
        } else if (errno == EEXIST) {
            fd = ::shm_open(name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0);
        }
    } else {
        int create = mode == Mode::OpenOrCreate ? O_CREAT : 0;
        fd = ::shm_open(name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | create, kBoardMode);
    }
    if (fd < 0) {
        int error = errno;
        if (error == ENOENT && mode == Mode::OpenExisting)
            return Result::Absent;
        if (error == ENOENT && keeper)
            return std::nullopt;  // removed between the keeper's two opens
        if (keeper && SomethingElseThere(error))
            return Replace(name);
        return Fail(Result::OpenError, error);
    }
    auto failAndClose = [&](Result result) {
        int error = errno;
        ::close(fd);
        return Fail(result, error);
    };
    auto closeAndReplace = [&] {
        ::close(fd);
        return Replace(name);
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return failAndClose(Result::OpenError);
    if (keeper && !KeeperMayUse(st, group))
        return closeAndReplace();
    // Its own board with a narrower mode would shut the group's members out.
    if (keeper)
        SetBoardAccess(fd, group);
    if (!keeper && !AdopterMayUse(st)) {
        ::close(fd);
        return Fail(Result::OpenError, EPERM);
    }
    Result result = Result::Adopted;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        // Nobody holds it: a new object, or one left behind by a killed process.
        if (mode == Mode::OpenExisting) {
            ::close(fd);
            return Result::Absent;
        }
        if (Unlinked(fd)) {
            ::close(fd);
            return std::nullopt;
        }
        if (::ftruncate(fd, 0) != 0 || ::ftruncate(fd, static_cast<off_t>(size)) != 0)
            return failAndClose(Result::OpenError);
        SetBoardAccess(fd, group);
        if (!Fill(fd, size, initialise))
            return failAndClose(Result::MapError);
        result = Result::Created;
    } else if (errno != EWOULDBLOCK) {
        return failAndClose(Result::OpenError);
    }
    if (keeper ? !TrySharedLock(fd) : LockRetrying(fd, LOCK_SH) != 0) {
        // The keeper does not wait for a process that keeps the object locked.
        if (keeper && errno == EWOULDBLOCK)
            return closeAndReplace();
        return failAndClose(Result::OpenError);
    }
    if (::fstat(fd, &st) != 0)
        return failAndClose(Result::OpenError);
    // Unlinked by a last holder meanwhile: start again.
    if (st.st_nlink == 0) {
        ::close(fd);
        return std::nullopt;
    }
    if (keeper && st.st_size != static_cast<off_t>(size)) {
        // Truncated or grown under its holders: back to its size, started afresh.
        if (::ftruncate(fd, static_cast<off_t>(size)) != 0)
            return failAndClose(Result::OpenError);
        if (!Fill(fd, size, initialise))
            return failAndClose(Result::MapError);
        st.st_size = static_cast<off_t>(size);
        result = Result::Created;
    }
    // Left empty by an opener that failed to fill it: start again.
    if (st.st_size <= 0) {
        ::close(fd);
        return std::nullopt;
    }
    auto mappedSize = static_cast<size_t>(st.st_size);
    void* data = ::mmap(nullptr, mappedSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED)
        return failAndClose(Result::MapError);
    m_name = name;
    m_fd = fd;
    m_data = static_cast<uint8_t*>(data);
    m_size = mappedSize;
    return result;
}

void SharedMemory::Close() {
    if (m_data)
        ::munmap(m_data, m_size);
    m_data = nullptr;
    m_size = 0;
    m_faulted = false;
    if (m_fd < 0)
        return;
    if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0 && !Unlinked(m_fd))
        ::shm_unlink(m_name.c_str());
    ::close(m_fd);
    m_fd = -1;
}

bool SharedMemory::Intact() const {
    struct stat st {};
    return IsOpen() && !Faulted() && ::fstat(m_fd, &st) == 0 && st.st_nlink > 0 &&
           st.st_size == static_cast<off_t>(m_size);
}

}  // namespace qv
