/*
 * Works out where configuration, program data and logs live, names the shared-memory board, and
 * checks and creates those directories. The layout comes from an explicit home if given, otherwise
 * the home environment variable, otherwise the executable's location. A program under /usr/ gets
 * fixed system directories; any other program keeps everything beside its executable. The board
 * name carries a hash of the home's canonical path, so two homes get different names.
 */
#include "platform/paths.h"

#include "platform/file_access.h"
#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace qv {

namespace {

std::string Canonical(const std::string& path) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved))
        return resolved;
    // A path that cannot be resolved, for example one that does not exist yet, is hashed as given.
    return path;
}

std::string StripTrailingSlashes(std::string path) {
    // A lone "/" is kept so the root stays a path; "/a//" becomes "/a".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// FNV-1a, enough to tell homes apart in a shared-memory name.
unsigned HashOf(const std::string& text) {
    unsigned hash = 2166136261u;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 16777619u;
    }
    return hash;
}

}  // namespace

std::string ExecutableDirectory() {
    char buffer[PATH_MAX];
    // readlink does not terminate the text, so one byte less is read and the returned length n is
    // used instead.
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return ".";
    std::string path(buffer, static_cast<size_t>(n));
    auto slash = path.rfind('/');
    // A binary directly under the root, such as "/prog", gives "/".
    return slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
}

Paths PathsForHome(const std::string& home) {
    std::string dir = StripTrailingSlashes(home);
    std::string canonical = Canonical(dir);
    char suffix[16];
    // Appends eight hex digits; a hash of 0xabcd gives ".0000abcd".
    std::snprintf(suffix, sizeof suffix, ".%08x", HashOf(canonical));
    return Paths{dir, dir, dir, std::string(kBoardBaseName) + suffix};
}

Paths ResolvePaths(const std::optional<std::string>& home) {
    if (home && !home->empty())
        return PathsForHome(*home);
    if (const char* env = std::getenv(kHomeEnvironment); env && *env)
        return PathsForHome(env);
    std::string exeDir = ExecutableDirectory();
    // rfind from position 0 only tests for the prefix.
    if (exeDir.rfind("/usr/", 0) == 0) {
        return Paths{"/etc/quorvane", "/var/lib/quorvane", "/var/log/quorvane", kBoardBaseName,
                     "/usr/share/quorvane"};
    }
    return Paths{exeDir, exeDir, exeDir, kBoardBaseName};
}

std::vector<std::string> DirectoriesWritableByOthers(const Paths& paths) {
    const std::optional<gid_t> admin = AdminGroupId();
    std::vector<std::string> open;
    // A directory named twice, as in a home layout where all three are the same, is checked only
    // once.
    for (const std::string& dir : {paths.configDir, paths.programDir, paths.logDir}) {
        struct stat st {};
        if (std::find(open.begin(), open.end(), dir) != open.end() ||
            ::stat(dir.c_str(), &st) != 0) {
            continue;
        }
        // Group write counts only when the group is not the admin group; an absent admin id
        // compares unequal to every gid.
        bool byGroup = (st.st_mode & S_IWGRP) && st.st_gid != admin;
        if ((st.st_mode & S_IWOTH) || byGroup)
            open.push_back(dir);
    }
    return open;
}

std::string MakeDirectories(const std::string& path, std::optional<gid_t> group) {
    if (path.empty())
        return {};
    std::string partial;
    size_t pos = 0;
    bool createdLast = false;
    while (pos != std::string::npos) {
        // Searching from pos + 1 skips a leading slash, so "/a/b" creates "/a" and then "/a/b".
        // When find returns npos, substr takes the whole path and the loop ends.
        pos = path.find('/', pos + 1);
        partial = path.substr(0, pos);
        if (partial.empty())
            continue;
        // Only whether the last component was created matters: a directory that already existed
        // keeps its mode and group.
        createdLast = ::mkdir(partial.c_str(), 0775) == 0;
        if (!createdLast && errno != EEXIST)
            return SystemMessage(errno);
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return "Not a directory: " + path;
    if (createdLast && group) {
        // O_NOFOLLOW makes sure mode and group are set on the directory itself. The mode 02770
        // includes setgid, so files made inside inherit the group.
        int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return SystemMessage(errno);
        SetFileAccess(fd, 02770, group);
        ::close(fd);
    }
    return {};
}

namespace {

// Why `dir` is no directory of the user's alone; empty when it is.
std::string NotPrivate(const std::string& dir) {
    struct stat st {};
    // lstat, so a link standing in for the directory is reported as not a directory.
    if (::lstat(dir.c_str(), &st) != 0)
        return dir + ": " + SystemMessage(errno);
    if (!S_ISDIR(st.st_mode))
        return dir + " is not a directory";
    if (st.st_uid != ::getuid())
        return dir + " belongs to another user";
    // Any group or other permission bit counts, not only write.
    if ((st.st_mode & 077) != 0)
        return dir + " is open to other users";
    return {};
}

}  // namespace

std::string PrivateRuntimeDirectory(std::string& error, const std::string& fallbackParent) {
    error.clear();
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        runtime && *runtime == '/' && NotPrivate(runtime).empty()) {
        return runtime;
    }
    std::string dir = fallbackParent + "/quorvane-" + std::to_string(::getuid());
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        error = dir + ": " + SystemMessage(errno);
        return {};
    }
    // The check also runs when the directory already existed, which catches one made by someone
    // else.
    error = NotPrivate(dir);
    return error.empty() ? dir : std::string();
}

}  // namespace qv
