#include "platform/shared_memory.h"

#include "platform/file_io.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include <vector>

// Lifetime of a POSIX shared-memory object, which the system would otherwise keep until it is
// unlinked. Every process holding the object keeps a shared flock on its descriptor.
//
// - Opening: shm_open with O_CREAT (never O_EXCL), then try LOCK_EX | LOCK_NB. Getting it means
//   nobody holds the object: it is new, or left behind by a process that was killed. The opener
//   then truncates it to zero and to the wanted size (so no old byte survives), lets the caller
//   fill it, and goes down to LOCK_SH. Not getting it means others hold it: a blocking LOCK_SH
//   waits out an opener that is still filling it, and the object is adopted as it is.
// - Closing: try LOCK_EX | LOCK_NB; the process that gets it is the last holder and unlinks.
// - Races: after every lock the opener checks that the object still has a name (st_nlink > 0).
//   A last holder may unlink it between our shm_open and our lock, and the flock conversions
//   are not atomic; an opener that finds its object unlinked starts again and creates a new one.
//   The closer checks the link count as well, so it never unlinks a newer object of the same
//   name that another opener created after an earlier closer unlinked ours. Only an exclusive
//   holder truncates or unlinks, so while we hold LOCK_SH the object keeps its name and size.

namespace qv {

namespace {

// Opens that keep losing races give up after this many rounds.
constexpr int kMaxOpenAttempts = 1000;
constexpr mode_t kBoardMode = 0660;
constexpr const char* kBoardGroup = "quorvane";

int LockRetrying(int fd, int operation) {
    int result;
    do {
        result = ::flock(fd, operation);
    } while (result != 0 && errno == EINTR);
    return result;
}

bool Unlinked(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) != 0 || st.st_nlink == 0;
}

// The members of "quorvane" administer the UPS: the service and their manager share the board.
void GiveToBoardGroup(int fd) {
    std::vector<char> buffer(4096);
    group entry{};
    group* found = nullptr;
    while (::getgrnam_r(kBoardGroup, &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
           buffer.size() < (1u << 20)) {
        buffer.resize(buffer.size() * 2);
    }
    // Only root or a member may hand a file to the group; others keep their own group.
    if (found)
        (void)::fchown(fd, static_cast<uid_t>(-1), found->gr_gid);
}

}  // namespace

SharedMemory::~SharedMemory() {
    Close();
}

SharedMemory::Result SharedMemory::Fail(Result result, int error) {
    m_error = SystemMessage(error);
    return result;
}

SharedMemory::Result SharedMemory::Open(const std::string& name, size_t size, Mode mode,
                                        const Initialiser& initialise) {
    Close();
    m_error.clear();
    if (mode == Mode::OpenOrCreate && size == 0)
        return Fail(Result::OpenError, EINVAL);
    for (int attempt = 0; attempt < kMaxOpenAttempts; ++attempt) {
        int flags = O_RDWR | O_CLOEXEC | (mode == Mode::OpenOrCreate ? O_CREAT : 0);
        int fd = ::shm_open(name.c_str(), flags, kBoardMode);
        if (fd < 0) {
            if (errno == ENOENT && mode == Mode::OpenExisting)
                return Result::Absent;
            return Fail(Result::OpenError, errno);
        }
        auto failAndClose = [&](Result result) {
            int error = errno;
            ::close(fd);
            return Fail(result, error);
        };
        Result result = Result::Adopted;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // Nobody holds it: a new object, or one left behind by a killed process.
            if (mode == Mode::OpenExisting) {
                ::close(fd);
                return Result::Absent;
            }
            if (Unlinked(fd)) {
                ::close(fd);
                continue;
            }
            if (::ftruncate(fd, 0) != 0 || ::ftruncate(fd, static_cast<off_t>(size)) != 0) {
                return failAndClose(Result::OpenError);
            }
            // The umask may have taken the group's bits away.
            (void)::fchmod(fd, kBoardMode);
            GiveToBoardGroup(fd);
            void* fresh = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            if (fresh == MAP_FAILED)
                return failAndClose(Result::MapError);
            if (initialise)
                initialise({static_cast<uint8_t*>(fresh), size});
            ::munmap(fresh, size);
            result = Result::Created;
        } else if (errno != EWOULDBLOCK) {
            return failAndClose(Result::OpenError);
        }
        if (LockRetrying(fd, LOCK_SH) != 0)
            return failAndClose(Result::OpenError);
        struct stat st {};
        if (::fstat(fd, &st) != 0)
            return failAndClose(Result::OpenError);
        // Unlinked by a last holder meanwhile, or left empty by an opener that failed to fill
        // it: start again.
        if (st.st_nlink == 0 || st.st_size <= 0) {
            ::close(fd);
            continue;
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
    return Fail(Result::OpenError, EAGAIN);
}

void SharedMemory::Close() {
    if (m_data)
        ::munmap(m_data, m_size);
    m_data = nullptr;
    m_size = 0;
    if (m_fd < 0)
        return;
    if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0 && !Unlinked(m_fd))
        ::shm_unlink(m_name.c_str());
    ::close(m_fd);
    m_fd = -1;
}

}  // namespace qv
