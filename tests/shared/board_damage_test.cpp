// The board damaged by another process: truncated under this one, filled with garbage, or taken
// away from its name; and the service's way of keeping it open through each.
#include "board_fixture.h"
#include "shared/board_layout.h"
#include "shared/board_posts.h"
#include "support/shm_object.h"

#include <sys/mman.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace qv {
namespace {

using namespace std::chrono_literals;
using Names = std::vector<std::string>;

class BoardDamageTest : public test::BoardTest {
  protected:
    // The board's bytes, another process's view: the fixture's raw view would fault as well.
    std::vector<uint8_t> Peek() {
        TMapMemory peeker(clock);
        return peeker.SetHandleIfHeld(name) ? peeker.Snapshot() : std::vector<uint8_t>{};
    }
};

// Every kind of access to a board that another process truncated: this process lives on, the
// access's result is void, the board no longer shows itself intact, and every later operation
// fails until it is opened again.
TEST_F(BoardDamageTest, AccessesToATruncatedBoardDoNotEndTheProcess) {
    const auto now = std::chrono::steady_clock::now();
    struct Case {
        const char* what;
        std::function<void(TMapMemory&)> access;
    } cases[] = {
        {"AddParam", [](TMapMemory& b) { b.AddParam("New", 0); }},
        {"WriteParam", [](TMapMemory& b) { b.WriteParam("UPS", "S"); }},
        {"ReadParam", [](TMapMemory& b) { b.ReadParam("UPS"); }},
        {"ParamSize", [](TMapMemory& b) { b.ParamSize("UPS"); }},
        {"DeleteParam", [](TMapMemory& b) { b.DeleteParam("UPS"); }},
        {"ParamNames", [](TMapMemory& b) { b.ParamNames(); }},
        {"Snapshot", [](TMapMemory& b) { b.Snapshot(); }},
        {"Modified", [](TMapMemory& b) { (void)b.Modified(); }},
        {"TakeOthersChange", [](TMapMemory& b) { b.TakeOthersChange(); }},
        {"Sound", [](TMapMemory& b) { b.Sound(); }},
        {"Renew", [](TMapMemory& b) { b.Renew(); }},
        {"a hold", [&](TMapMemory& b) { BoardHold hold(b, now); }},
        {"a post", [](TMapMemory& b) { PostCommand(b, "UPS", "T\r"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        board.SetHandle("");
        board.SetHandle(name);
        ASSERT_TRUE(PostCommand(board, "UPS", "T\r"));
        ASSERT_TRUE(test::ResizeShm(name, 0));
        c.access(board);
        EXPECT_FALSE(board.Intact());
        EXPECT_FALSE(board.AddParam("After", 0));
        EXPECT_TRUE(board.ParamNames().empty());
        EXPECT_FALSE(board.Modified());
    }
}

// The service keeps its board across reloads while it is intact; a board truncated, grown or
// taken from its name is opened anew, empty and sound, where the others find it by name.
TEST_F(BoardDamageTest, KeepingTheBoardReopensItOnlyWhenItIsNoLongerIntact) {
    struct Case {
        const char* what;
        std::function<void()> damage;
    } cases[] = {
        {"truncated", [&] { ASSERT_TRUE(test::ResizeShm(name, 100)); }},
        {"grown", [&] { ASSERT_TRUE(test::ResizeShm(name, 4096)); }},
        {"unlinked", [&] { ASSERT_EQ(::shm_unlink(name.c_str()), 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TMapMemory service(clock);
        service.KeepHandle(name);
        ASSERT_TRUE(PostCommand(board, "UPS", "T\r"));
        service.KeepHandle(name);
        EXPECT_EQ(service.ParamNames(), (Names{"UPS", "Command"}));

        c.damage();
        EXPECT_FALSE(service.Intact());
        service.KeepHandle(name);
        EXPECT_TRUE(service.Intact());
        EXPECT_TRUE(service.Sound());
        EXPECT_TRUE(service.ParamNames().empty());
        TMapMemory manager(clock);
        ASSERT_TRUE(manager.SetHandleIfHeld(name));
        ASSERT_TRUE(PostCommand(manager, "LoadSettings", "True"));
        EXPECT_TRUE(service.Modified());
        EXPECT_EQ(service.ParamNames(), (Names{"LoadSettings", "Command"}));

        // The next case starts from a board of the fixture's again.
        service.SetHandle("");
        manager.SetHandle("");
        board.SetHandle("");
        board.SetHandle(name);
    }
}

// Garbage written by a member of the group is found, and the board started afresh in place.
TEST_F(BoardDamageTest, AGarbageBoardIsFoundAndRenewed) {
    ASSERT_TRUE(PostCommand(board, "UPS", "T\r"));
    EXPECT_TRUE(board.Sound());
    TMapMemory other(clock);
    other.SetHandle(name);
    int32_t count = 1000;
    std::memcpy(&Raw()[5], &count, 4);
    EXPECT_FALSE(board.Sound());

    board.Renew();
    EXPECT_TRUE(board.Sound());
    EXPECT_TRUE(board.ParamNames().empty());
    EXPECT_TRUE(other.Modified());
    std::vector<uint8_t> bytes = Peek();
    BoardHeader header = DecodeBoardHeader(bytes);
    EXPECT_EQ(header.boardSize, 1024);
    EXPECT_EQ(header.count, 0);
    EXPECT_EQ(std::count(bytes.begin() + 17, bytes.end(), 0), 1024 - 17);
    EXPECT_TRUE(PostCommand(other, "UPS", "C\r"));
    EXPECT_EQ(board.ParamNames(), (Names{"UPS", "Command"}));
}

}  // namespace
}  // namespace qv
