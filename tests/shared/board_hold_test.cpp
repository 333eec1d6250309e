// Holding the busy byte across operations without ever waiting for it.
#include "board_fixture.h"
#include "shared/board_posts.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

using namespace std::chrono_literals;
using Time = std::chrono::steady_clock::time_point;

class BoardHoldTest : public test::BoardTest {
  protected:
    const Time start = Time{} + 1h;
};

// Another process keeps the byte: each try fails at once, and the tries take it over once
// they have found it taken for 2 s. Any success starts that count again.
TEST_F(BoardHoldTest, AHoldTriesOnceAndTakesOverAfterTwoSecondsOfTries) {
    auto busy = Raw().subspan(0, 1);
    busy[0] = 1;
    EXPECT_FALSE(board.TryHold(start));
    EXPECT_FALSE(board.TryHold(start + 1999ms));
    EXPECT_EQ(busy[0], 1);
    ASSERT_TRUE(board.TryHold(start + 2s));
    EXPECT_EQ(busy[0], 1);
    board.ReleaseHold();
    EXPECT_EQ(busy[0], 0);

    busy[0] = 1;
    EXPECT_FALSE(board.TryHold(start + 10s));
    busy[0] = 0;
    ASSERT_TRUE(board.TryHold(start + 11s));
    board.ReleaseHold();
    busy[0] = 1;
    EXPECT_FALSE(board.TryHold(start + 12s));
    EXPECT_FALSE(board.TryHold(start + 13s));  // 3 s after the first failure, 2 s after a success
    EXPECT_TRUE(board.TryHold(start + 14s));
    board.ReleaseHold();
    EXPECT_EQ(busy[0], 0);
}

// Operations inside a hold neither wait for the byte the hold has nor free it; holds nest, and
// the outermost frees it.
TEST_F(BoardHoldTest, OperationsInsideAHoldLeaveItsByteAlone) {
    auto busy = Raw().subspan(0, 1);
    {
        BoardHold hold(board, start);
        ASSERT_TRUE(hold);
        EXPECT_EQ(busy[0], 1);
        ASSERT_TRUE(PostCommand(board, "UPS", "T\r"));
        EXPECT_EQ(busy[0], 1);
        {
            BoardHold inner(board, start);
            EXPECT_TRUE(inner);
            EXPECT_TRUE(board.DeleteParam("UPS"));
        }
        EXPECT_EQ(busy[0], 1);
    }
    EXPECT_EQ(busy[0], 0);
    EXPECT_EQ(board.ParamNames(), std::vector<std::string>{"Command"});
}

TEST_F(BoardHoldTest, ClosingTheBoardEndsTheHold) {
    auto busy = Raw().subspan(0, 1);
    BoardHold hold(board, start);
    ASSERT_TRUE(hold);
    board.SetHandle("");
    EXPECT_EQ(busy[0], 0);
    EXPECT_FALSE(board.TryHold(start));
}

}  // namespace
}  // namespace qv
