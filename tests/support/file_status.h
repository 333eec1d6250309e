#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <functional>
#include <optional>
#include <string>

namespace qv::test {

// The status of the name itself (lstat: a symbolic link is not followed); nothing when missing.
std::optional<struct stat> StatusOf(const std::string& path);
// The permission bits of the name, or 0 when it is missing.
mode_t ModeOf(const std::string& path);

// The group that a file created by this process gets (the administrators' when the group
// exists): what the system gives a new file otherwise.
gid_t ExpectedGroupOfSharedFiles();

// Sets the umask for its life, so that a test shows that a mode comes out whatever the umask.
class ScopedUmask {
  public:
    explicit ScopedUmask(mode_t mask) : m_saved(::umask(mask)) {}
    ~ScopedUmask() { ::umask(m_saved); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

  private:
    mode_t m_saved;
};

// Runs `attempt` in a forked child under the user and group of "nobody", the local user with no
// rights of its own; true when it returned true. Nothing when this process is not root and so
// cannot become another user.
std::optional<bool> RunAsNobody(const std::function<bool()>& attempt);
inline constexpr const char* kNeedsRootForNobody =
    "runs a child as the user nobody, which only root can do";

}  // namespace qv::test
