// The board between processes: change signal, busy byte, lifetime.
#include "board_fixture.h"
#include "platform/shared_memory.h"
#include "shared/board_layout.h"
#include "shared/map_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace qv {
namespace {

using test::ForkedChild;
using test::TempDir;
using Parent = ForkedChild::Parent;

constexpr char kReady = 'r';
constexpr char kGo = 'g';

bool Contains(const std::vector<std::string>& names, const std::string& wanted) {
    return std::find(names.begin(), names.end(), wanted) != names.end();
}

class BoardProcessTest : public test::BoardTest {};

// The other process changes the board on the same standing clock, once and then twice in a row:
// each time the parent sees a change, and its own look clears it.
TEST_F(BoardProcessTest, ModifiedShowsEveryChangeOfAnotherProcess) {
    ForkedChild child([&](const Parent& parent) {
        test::FixedClock sameClock;
        TMapMemory mine(sameClock);
        mine.SetHandle(name);
        parent.Send(kReady);
        if (parent.Receive() != kGo)
            return false;
        bool ok = mine.AddParam("One", 0) && !mine.Modified();
        parent.Send(kReady);
        if (parent.Receive() != kGo)
            return false;
        ok = ok && mine.AddParam("Two", 0) && mine.DeleteParam("One");
        parent.Send(kReady);
        if (parent.Receive() != kGo)
            return false;
        // The parent's change in turn.
        return ok && mine.Modified() &&
               mine.ParamNames() == std::vector<std::string>{"Two", "Three"};
    });
    ASSERT_EQ(child.Receive(), kReady);
    EXPECT_FALSE(board.Modified());

    child.Send(kGo);
    ASSERT_EQ(child.Receive(), kReady);
    EXPECT_TRUE(board.Modified());
    EXPECT_EQ(board.ParamNames(), std::vector<std::string>{"One"});
    EXPECT_FALSE(board.Modified());

    child.Send(kGo);
    ASSERT_EQ(child.Receive(), kReady);
    EXPECT_TRUE(board.Modified());
    EXPECT_EQ(board.ParamNames(), std::vector<std::string>{"Two"});
    EXPECT_FALSE(board.Modified());

    ASSERT_TRUE(board.AddParam("Three", 0));
    EXPECT_FALSE(board.Modified());
    child.Send(kGo);
    EXPECT_EQ(child.Wait(), 0);
}

// A process killed while it held the busy byte: the others take it over after a bounded wait.
TEST_F(BoardProcessTest, ABusyByteLeftByAKilledProcessIsTakenOver) {
    ForkedChild child([&](const Parent& parent) {
        SharedMemory memory;
        if (memory.Open(name, 0, SharedMemory::Mode::OpenExisting, {}) !=
            SharedMemory::Result::Adopted) {
            return false;
        }
        memory.Bytes()[0] = 1;
        parent.Send(kReady);
        parent.Receive();
        return true;
    });
    ASSERT_EQ(child.Receive(), kReady);
    child.Kill();
    EXPECT_EQ(child.Wait(), -1);
    auto raw = Raw();
    ASSERT_EQ(raw[0], 1);

    std::vector<uint8_t> snapshot = board.Snapshot();
    ASSERT_FALSE(snapshot.empty());
    EXPECT_EQ(snapshot[0], 1);  // the snapshot shows the byte as it was found
    EXPECT_EQ(raw[0], 0);
    EXPECT_TRUE(board.AddParam("After", 0));
    EXPECT_EQ(raw[0], 0);
}

// The board lives while any process holds it, and only that long.
TEST_F(BoardProcessTest, TheBoardLivesAsLongAsItsLastHolder) {
    ASSERT_TRUE(board.AddParam("Kept", 0));
    ForkedChild child([&](const Parent& parent) {
        test::FixedClock childClock;
        TMapMemory mine(childClock);
        bool ok = mine.SetHandleIfHeld(name) && Contains(mine.ParamNames(), "Kept");
        parent.Send(kReady);
        parent.Receive();
        return ok;
    });
    ASSERT_EQ(child.Receive(), kReady);
    board.SetHandle("");
    // The child holds it still: reopening finds the parameter.
    board.SetHandle(name);
    EXPECT_TRUE(Contains(board.ParamNames(), "Kept"));
    board.SetHandle("");
    child.Send(kGo);
    EXPECT_EQ(child.Wait(), 0);

    // Nobody holds it now: it is gone, and the next open starts an empty board.
    SharedMemory probe;
    EXPECT_EQ(probe.Open(name, 0, SharedMemory::Mode::OpenExisting, {}),
              SharedMemory::Result::Absent);
    EXPECT_FALSE(board.SetHandleIfHeld(name));
    board.SetHandle(name);
    EXPECT_TRUE(board.ParamNames().empty());
}

// A process killed while it was the only holder leaves the object behind; nobody adopts it as
// a live board, and the next open starts afresh.
TEST(BoardLifetime, ABoardLeftByAKilledProcessStartsAfresh) {
    TempDir home;
    std::string name = PathsForHome(home.Path()).boardName;
    ForkedChild child([&](const Parent& parent) {
        test::FixedClock childClock;
        TMapMemory mine(childClock);
        mine.SetHandle(name);
        bool ok = mine.AddParam("Stale", 0) && mine.WriteParam("Stale", "old");
        parent.Send(ok ? kReady : 'x');
        parent.Receive();
        return ok;
    });
    ASSERT_EQ(child.Receive(), kReady);
    child.Kill();
    child.Wait();

    test::FixedClock clock;
    TMapMemory board(clock);
    EXPECT_FALSE(board.SetHandleIfHeld(name));
    board.SetHandle(name);
    EXPECT_TRUE(board.ParamNames().empty());
    std::vector<uint8_t> bytes = board.Snapshot();
    BoardHeader header = DecodeBoardHeader(bytes);
    EXPECT_EQ(header.busy, 0);
    EXPECT_EQ(header.count, 0);
    EXPECT_EQ(header.boardSize, 1024);
    EXPECT_EQ(std::count(bytes.begin() + 17, bytes.end(), 0), 1024 - 17);
}

// Processes opening and closing the board at the same moment never end up on boards that
// the name no longer reaches: while one holds the board, a second open by name finds what it
// wrote there.
TEST(BoardLifetime, RacingOpenersAndClosersShareOneBoard) {
    TempDir home;
    std::string name = PathsForHome(home.Path()).boardName;
    constexpr int kChildren = 4;
    constexpr int kRounds = 500;
    std::vector<std::unique_ptr<ForkedChild>> children;
    for (int c = 0; c < kChildren; ++c) {
        children.push_back(std::make_unique<ForkedChild>([&, c](const Parent& parent) {
            test::FixedClock childClock;
            parent.Receive();
            for (int round = 0; round < kRounds; ++round) {
                TMapMemory first(childClock);
                first.SetHandle(name);
                std::string mark = "C" + std::to_string(c) + "-" + std::to_string(round);
                if (!first.AddParam(mark, 0))
                    return false;
                TMapMemory second(childClock);
                if (!second.SetHandleIfHeld(name) || !Contains(second.ParamNames(), mark)) {
                    return false;
                }
                first.DeleteParam(mark);
            }
            return true;
        }));
    }
    for (auto& child : children)
        child->Send(kGo);
    for (auto& child : children)
        EXPECT_EQ(child->Wait(), 0);
}

}  // namespace
}  // namespace qv
