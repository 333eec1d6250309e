/*
 * Reads and raises the soft limit on open file descriptors. A failed query, an unlimited soft
 * limit or one larger than int is reported as INT_MAX. Raising lifts the soft limit to the hard
 * limit and returns "" or the error text.
 */
#include "platform/process_limits.h"

#include "platform/file_io.h"

#include <sys/resource.h>
#include <cerrno>
#include <climits>

namespace qv {

int OpenFileLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur > static_cast<rlim_t>(INT_MAX)) {
        return INT_MAX;
    }
    return static_cast<int>(limit.rlim_cur);
}

std::string RaiseOpenFileLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return SystemMessage(errno);
    if (limit.rlim_cur == limit.rlim_max)
        return {};
    limit.rlim_cur = limit.rlim_max;
    return ::setrlimit(RLIMIT_NOFILE, &limit) == 0 ? std::string() : SystemMessage(errno);
}

}  // namespace qv
