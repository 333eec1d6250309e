#pragma once

#include <sys/types.h>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

// What a file that the programs read, append to or lock is refused with when it is no regular
// file: a FIFO in its place would hold the program in open() until a writer came, a device would
// give what it likes.
inline constexpr const char* kNotRegularFile = "not a regular file";

// Opens `path` with `flags` without waiting and keeps it only when it is a regular file: the
// descriptor, or -1 with `error` holding the system's message or kNotRegularFile.
int OpenRegularFile(const std::string& path, int flags, std::string& error, mode_t mode = 0);

// Reads the whole file. Empty optional when it does not exist or cannot be read; `error`
// then holds the system's message (empty when the file simply does not exist) or
// kNotRegularFile. A symbolic link in the file's place is not followed: it cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path, std::string* error = nullptr);

// Replaces `path` with `bytes` so that every reader sees the old or the new file, whole:
// write a temporary file beside it, flush it to disk, rename it into place, sync the directory.
// The new file keeps the owner, group and mode of the regular file it replaces (a `group` given
// replaces that group all the same); without one it gets `mode` and `group`. A symbolic link in
// the file's place is replaced, never followed. Returns an empty string on success, else the
// system's message; a failure leaves the old file untouched. The temporary is the hidden
// ".NAME.tmp-XXXXXX", locked while it is written; the ones a killed writer left are deleted by
// the next replacement of the same file.
std::string ReplaceFileAtomically(const std::string& path, std::string_view bytes, mode_t mode,
                                  std::optional<gid_t> group);

// An exclusive advisory lock on `path`, held for the object's life. The file is created when
// missing and given `mode` and `group` (as far as SetFileAccess may); a symbolic link or any
// other file than a regular one in its place is refused.
class FileLock {
  public:
    FileLock(const std::string& path, mode_t mode, std::optional<gid_t> group);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool Locked() const { return m_fd >= 0; }
    const std::string& Error() const { return m_error; }

  private:
    int m_fd = -1;
    std::string m_error;
};

bool FileExists(const std::string& path);
// The running user may create and replace files in `directory` (write and search access, as
// the system's access check of the real user gives it).
bool MayWriteIn(const std::string& directory);
// When a file was last changed, its size and its inode: equal stamps mean an unchanged file, for
// the readers that keep what they parsed (a file replaced whole gets a new inode, however soon
// after the last write). Nothing when the file does not exist.
struct FileStamp {
    long long modifiedNs = 0;
    long long size = 0;
    unsigned long long inode = 0;
    bool operator==(const FileStamp&) const = default;
};
std::optional<FileStamp> StampOf(const std::string& path);
// Size in bytes, or -1 when the file does not exist.
long long FileSize(const std::string& path);
// The system's message for an errno value.
std::string SystemMessage(int error);
// The system's message for a file that could not be written; a refused access also says who may
// write the shared files (root and the group "quorvane").
std::string WriteErrorMessage(int error);

}  // namespace qv
