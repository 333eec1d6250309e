#include "shared/board_keeper.h"

#include "board_fixture.h"
#include "platform/file_io.h"
#include "support/recording_sinks.h"

#include <sys/resource.h>

#include <gtest/gtest.h>

#include <cerrno>

namespace qv {
namespace {

// A board that cannot be opened is tried at every look and logged only when the reason changes.
TEST(BoardKeeper, AFailureIsLoggedOnlyWhenItsReasonChanges) {
    test::TempDir home;
    const std::string name = PathsForHome(home.Path()).boardName;
    const std::string invalid = name + "/x";
    test::FixedClock clock;
    TMapMemory board(clock);
    test::RecordingLog log;
    BoardKeeper keeper(board, log);
    // Another reason: no descriptor left to open the board with.
    auto keepWithoutDescriptors = [&] {
        rlimit saved{};
        ::getrlimit(RLIMIT_NOFILE, &saved);
        rlimit none{0, saved.rlim_max};
        ::setrlimit(RLIMIT_NOFILE, &none);
        bool kept = keeper.Keep(name);
        ::setrlimit(RLIMIT_NOFILE, &saved);
        return kept;
    };

    EXPECT_FALSE(keeper.Keep(invalid));
    EXPECT_FALSE(keeper.Keep(invalid));
    EXPECT_FALSE(keepWithoutDescriptors());
    EXPECT_TRUE(keeper.Keep(name));
    EXPECT_TRUE(board.Intact());
    EXPECT_TRUE(keeper.Keep(name));
    EXPECT_FALSE(keeper.Keep(invalid));
    const std::string prefix = std::string("Error ALoadSettings: ") + kBoardOpenError;
    EXPECT_EQ(log.errors, (std::vector<std::string>{prefix + SystemMessage(EINVAL),
                                                    prefix + SystemMessage(EMFILE),
                                                    prefix + SystemMessage(EINVAL)}));
}

}  // namespace
}  // namespace qv
