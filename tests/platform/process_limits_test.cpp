/*
 * Checks that RaiseOpenFileLimit lifts the open-file soft limit to the hard limit. It lowers the
 * soft limit to 256, calls the function, reads the limit back and then restores the saved limits.
 */
#include "platform/process_limits.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

namespace qv {
namespace {

TEST(ProcessLimitsTest, RaiseOpenFileLimitLiftsTheSoftLimitToTheHardOne) {
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    if (saved.rlim_max < 512)
        GTEST_SKIP() << "the hard limit leaves no room to lower the soft one";
    rlimit low = saved;
    low.rlim_cur = 256;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    EXPECT_EQ(RaiseOpenFileLimit(), "");
    rlimit raised{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &raised), 0);
    EXPECT_EQ(raised.rlim_cur, saved.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &saved);
}

}  // namespace
}  // namespace qv
