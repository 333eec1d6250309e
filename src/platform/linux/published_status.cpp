/*
 * Publishes a short status text in a POSIX shared-memory object and lets other processes read it
 * back. The writer wraps each update in a sequence number that is odd while the write is under
 * way. A reader copies the text, then checks that the number is unchanged and even, and tries
 * again up to kReadTries times otherwise. The reader refuses an object that has the wrong size, is
 * writable by group or others, has an owner different from the board's, or belongs to a user other
 * than root, itself or the service user. It also checks that the recorded writer process still
 * runs as the object's owner.
 */
#include "platform/published_status.h"

#include "platform/file_access.h"
#include "platform/file_io.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace qv {

namespace {

// The object's bytes: a sequence number, odd while a write is under way; the writer's process
// number; the text's length; the text.
constexpr size_t kSequenceOffset = 0;
constexpr size_t kWriterOffset = 4;
constexpr size_t kLengthOffset = 8;
constexpr size_t kTextOffset = 12;
// Three 4-byte words come before the text area of kLargestText bytes, so longer texts are cut at
// kLargestText.
constexpr size_t kObjectSize = kTextOffset + StatusPublisher::kLargestText;
constexpr mode_t kStatusMode = 0640;
// An odd reading is retried after 1 ms, so a writer that never finishes is given up on after about
// 100 ms.
constexpr int kReadTries = 100;

// The offsets are multiples of four and mmap returns page-aligned memory, so each word is aligned
// for atomic_ref.
std::atomic_ref<uint32_t> Word(unsigned char* data, size_t offset) {
    return std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(data + offset));
}

bool Ours(const struct stat& st) {
    // The mode may hold no bit beyond 0640: 0600 passes, and 0660 fails.
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 07777 & ~kStatusMode) == 0;
}

// The users whose status a reader takes: root, the service's own system user, or itself.
bool TrustedOwner(uid_t owner) {
    if (owner == 0 || owner == ::geteuid())
        return true;
    // The service user is looked up under the admin group's name.
    const passwd* service = ::getpwnam(kAdminGroup);
    return service && service->pw_uid == owner;
}

std::optional<uid_t> ProcessOwner(pid_t pid) {
    struct stat st {};
    // The owner of /proc/<pid> is the user the process runs as.
    if (pid <= 0 || ::stat(("/proc/" + std::to_string(pid)).c_str(), &st) != 0)
        return std::nullopt;
    return st.st_uid;
}

}  // namespace

StatusPublisher::~StatusPublisher() {
    if (m_data)
        ::munmap(m_data, kObjectSize);
    if (m_fd >= 0)
        ::close(m_fd);
}

std::string StatusPublisher::Open(const std::string& name) {
    // If the name is taken by something not ours, it is unlinked and creation is tried once more.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // O_EXCL comes first, so a new object is created with kStatusMode; the second open takes
        // over an existing one.
        int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            kStatusMode);
        if (fd < 0 && errno == EEXIST)
            fd = ::shm_open(name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0);
        struct stat st {};
        if (fd >= 0 && ::fstat(fd, &st) == 0 && Ours(st)) {
            (void)::fchmod(fd, kStatusMode);
            if (std::optional<gid_t> group = AdminGroupId())
                (void)::fchown(fd, static_cast<uid_t>(-1), *group);
            // Sizes the object to kObjectSize; a new object is zero-filled, so its sequence starts
            // even.
            if (::ftruncate(fd, kObjectSize) != 0) {
                int error = errno;
                ::close(fd);
                return SystemMessage(error);
            }
            void* data = ::mmap(nullptr, kObjectSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            if (data == MAP_FAILED) {
                int error = errno;
                ::close(fd);
                return SystemMessage(error);
            }
            m_fd = fd;
            m_data = static_cast<unsigned char*>(data);
            m_name = name;
            return {};
        }
        if (fd >= 0)
            ::close(fd);
        // Something of another user, or a link, under the name: only its owner or root may
        // remove it from the sticky directory.
        if (::shm_unlink(name.c_str()) != 0)
            return name + " is held by another user: " + SystemMessage(errno);
    }
    return name + " could not be made";
}

std::string StatusPublisher::Publish(const std::string& name, std::string_view text) {
    // A different name withdraws and unlinks the old object before the new one is opened.
    if (!m_data || name != m_name) {
        Withdraw();
        if (std::string error = Open(name); !error.empty())
            return error;
    }
    text = text.substr(0, kLargestText);
    auto sequence = Word(m_data, kSequenceOffset);
    uint32_t before = sequence.load(std::memory_order_relaxed);
    // Setting bit 0 marks a write as under way; the fence orders this odd value before the stores
    // that follow.
    sequence.store(before | 1u, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    Word(m_data, kWriterOffset).store(static_cast<uint32_t>(::getpid()), std::memory_order_relaxed);
    Word(m_data, kLengthOffset)
        .store(static_cast<uint32_t>(text.size()), std::memory_order_relaxed);
    std::memcpy(m_data + kTextOffset, text.data(), text.size());
    // Ends on the next even value. A stored 4 becomes 5 during the write and 6 after it. An odd 5
    // left by an unfinished write also ends as 6.
    sequence.store((before | 1u) + 1u, std::memory_order_release);
    return {};
}

// The name is unlinked only if an object was open, so a publisher that never opened removes
// nothing.
void StatusPublisher::Withdraw() {
    if (m_data) {
        ::munmap(m_data, kObjectSize);
        m_data = nullptr;
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
        ::shm_unlink(m_name.c_str());
    }
    m_name.clear();
}

std::optional<PublishedStatus> ReadPublishedStatus(const std::string& name,
                                                   const std::string& boardName,
                                                   std::string& error) {
    error.clear();
    int fd = ::shm_open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC, 0);
    if (fd < 0) {
        // A missing object is no error: nullopt with an empty error means nothing is published.
        if (errno != ENOENT)
            error = name + ": " + SystemMessage(errno);
        return std::nullopt;
    }
    struct stat st {};
    struct stat board {};
    const bool statted = ::fstat(fd, &st) == 0;
    const std::string boardPath = "/dev/shm" + boardName;
    if (!statted || !S_ISREG(st.st_mode) || static_cast<size_t>(st.st_size) != kObjectSize) {
        error = "the status is no status object of the service's";
    } else if ((st.st_mode & 022) != 0) {
        error = "the status may be written by others than the service";
    } else if (::lstat(boardPath.c_str(), &board) != 0 || board.st_uid != st.st_uid) {
        error = "the status and the board belong to different users";
    } else if (!TrustedOwner(st.st_uid)) {
        error = "the status belongs to a user who is not the service's";
    }
    if (!error.empty()) {
        ::close(fd);
        return std::nullopt;
    }
    void* mapped = ::mmap(nullptr, kObjectSize, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (mapped == MAP_FAILED) {
        error = name + ": " + SystemMessage(errno);
        return std::nullopt;
    }
    auto* data = static_cast<unsigned char*>(mapped);
    std::optional<PublishedStatus> status;
    for (int tries = 0; tries < kReadTries && !status; ++tries) {
        uint32_t first = Word(data, kSequenceOffset).load(std::memory_order_acquire);
        // Odd means a write is under way, so wait 1 ms and look again.
        if (first & 1u) {
            ::usleep(1000);
            continue;
        }
        PublishedStatus read;
        read.writer = static_cast<pid_t>(Word(data, kWriterOffset).load(std::memory_order_relaxed));
        uint32_t length =
            std::min<uint32_t>(Word(data, kLengthOffset).load(std::memory_order_relaxed),
                               StatusPublisher::kLargestText);
        read.text.assign(reinterpret_cast<const char*>(data + kTextOffset), length);
        std::atomic_thread_fence(std::memory_order_acquire);
        // An unchanged sequence means no write began while the copy was made; otherwise the loop
        // retries at once.
        if (Word(data, kSequenceOffset).load(std::memory_order_relaxed) == first)
            status = std::move(read);
    }
    ::munmap(mapped, kObjectSize);
    if (!status) {
        error = "the status is being written without end";
        return std::nullopt;
    }
    // nullopt from ProcessOwner, for a process that is gone, compares unequal to every uid.
    if (ProcessOwner(status->writer) != st.st_uid) {
        error = "the process that wrote the status is gone or not the service's";
        return std::nullopt;
    }
    return status;
}

}  // namespace qv
