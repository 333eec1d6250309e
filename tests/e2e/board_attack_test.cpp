// The service against local processes that attack its board: a squatter that made the board
// first, a reload that must not hand the name over, a board truncated under the service and a
// busy byte that another process never lets go. Through each the service keeps polling, takes
// the administrator's commands and shuts the host down.
#include "e2e/service_fixture.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/shared_memory.h"
#include "shared/board_posts.h"
#include "shared/map_memory.h"
#include "support/forked_child.h"
#include "support/shm_object.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace qv::test {
namespace {

using namespace std::chrono_literals;
using Parent = ForkedChild::Parent;

constexpr char kReady = 'r';
constexpr char kGo = 'g';

class BoardAttackE2e : public ::testing::Test {
  protected:
    void StartService() {
        service.Start(
            {{"TimeOut Server Shutdown", "dword:1"}, {"TimeOut Clients Shutdown", "dword:1"}});
        ASSERT_TRUE(service.WaitForLog("Occur Event #9"));
    }
    bool Received(const std::string& command) {
        auto received = service.Sim().Received();
        return std::find(received.begin(), received.end(), command) != received.end();
    }
    // The service polls on: `count` more commands reach the UPS within a few seconds.
    bool KeepsPolling(size_t count) {
        size_t before = service.Sim().Received().size();
        return WaitFor([&] { return service.Sim().Received().size() >= before + count; }, 5s);
    }
    // A manual shutdown posted by the administrator runs to the host's power-off.
    void ExpectAManualShutdownToPowerOff() {
        auto post = service.Qvctl({"board", "post", "UPS", "S"});
        ASSERT_EQ(post.exitCode, 0) << post.err;
        EXPECT_TRUE(service.WaitForLog("Occur Event #21"));
        EXPECT_TRUE(service.WaitForLog("Shutdowning Windows..."));
    }

    ServiceFixture service;
    std::string name = PathsForHome(service.Home().Path()).boardName;
};

// Another user made the board before the service started and posts a shutdown on it once the
// service runs: the service replaced that board with its own, and the post reaches nobody.
TEST_F(BoardAttackE2e, ASquattersBoardIsReplacedAndItsPostsReachNobody) {
    auto nobody = NobodyWhenRoot();
    if (!nobody)
        GTEST_SKIP() << "only root can act as another user";
    ForkedChild squatter([&](const Parent& parent) {
        if (!BecomeUser(*nobody))
            return false;
        SystemClock clock;
        TMapMemory board(clock);
        board.SetHandle(name);
        parent.Send(kReady);
        if (parent.Receive() != kGo)
            return false;
        bool posted = PostCommand(board, "UPS", "S");
        parent.Send(kReady);
        parent.Receive();
        return posted;
    });
    ASSERT_EQ(squatter.Receive(), kReady);
    StartService();
    squatter.Send(kGo);
    ASSERT_EQ(squatter.Receive(), kReady);

    auto board = StatShm(name);
    ASSERT_TRUE(board);
    EXPECT_EQ(board->st_uid, ::geteuid());
    EXPECT_EQ(board->st_mode & 07777, 0660u);
    auto post = service.Qvctl({"board", "post", "UPS", "T\\r"});
    ASSERT_EQ(post.exitCode, 0) << post.err;
    ASSERT_TRUE(WaitFor([&] { return Received("T\\r"); }, 10s));
    EXPECT_EQ(service.CountInLog("Occur Event #21"), 0u);
    EXPECT_TRUE(service.Service().Running());
    squatter.Send(kGo);
    EXPECT_EQ(squatter.Wait(), 0);
}

// A reload keeps the board: no moment without it for another user to take the name, and what
// the board holds stays.
TEST_F(BoardAttackE2e, TheBoardIsKeptAcrossASettingsReload) {
    StartService();
    auto before = StatShm(name);
    ASSERT_TRUE(before);
    SystemClock clock;
    {
        TMapMemory visitor(clock);
        ASSERT_TRUE(visitor.SetHandleIfHeld(name));
        ASSERT_TRUE(visitor.AddParam("Kept", 0));
    }
    ASSERT_EQ(service.Qvctl({"board", "post", "LoadSettings", "True"}).exitCode, 0);
    ASSERT_TRUE(WaitFor([&] { return service.CountInLog("Loading Settings...") >= 2; }, 10s));
    // A later command taken shows that the reload's tick is over.
    ASSERT_EQ(service.Qvctl({"board", "post", "UPS", "T\\r"}).exitCode, 0);
    ASSERT_TRUE(WaitFor([&] { return Received("T\\r"); }, 10s));

    auto after = StatShm(name);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->st_ino, before->st_ino);
    TMapMemory visitor(clock);
    ASSERT_TRUE(visitor.SetHandleIfHeld(name));
    auto names = visitor.ParamNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "Kept"), names.end());
}

// A member of the group truncates the board: the service lives on, polls, makes the board anew
// and takes the next command from it.
TEST_F(BoardAttackE2e, TheServiceRebuildsATruncatedBoardAndKeepsWorking) {
    StartService();
    ASSERT_TRUE(ResizeShm(name, 0));
    EXPECT_TRUE(KeepsPolling(10));
    ASSERT_TRUE(service.Service().Running());
    ASSERT_TRUE(WaitFor(
        [&] {
            auto board = StatShm(name);
            return board && board->st_size == 1024;
        },
        5s));
    auto dump = service.Qvctl({"board", "dump"});
    EXPECT_EQ(dump.out.rfind("busy: 0\nsize: 1024\n", 0), 0u) << dump.out << dump.err;
    ExpectAManualShutdownToPowerOff();
}

// Another process takes the busy byte back whenever the service lets it go. The service never
// waits for it: polling goes on, a mains failure is counted down to the power-off, and its
// posts get through once its tries have found the byte held for 2 s.
TEST_F(BoardAttackE2e, AHeldBusyByteNeverStopsTheService) {
    StartService();
    ForkedChild holder([&](const Parent& parent) {
        SharedMemory board;
        if (board.Open(name, 0, SharedMemory::Mode::OpenExisting, {}) !=
            SharedMemory::Result::Adopted) {
            return false;
        }
        std::atomic_ref<uint8_t> busy(board.Bytes()[0]);
        busy.store(1);
        parent.Send(kReady);
        for (;;) {
            busy.store(1);
            std::this_thread::sleep_for(1ms);
        }
    });
    ASSERT_EQ(holder.Receive(), kReady);
    ASSERT_EQ(service.Sim().Send("mains off"), "ok");
    EXPECT_TRUE(KeepsPolling(10));
    EXPECT_TRUE(service.WaitForLog("Occur Event #10"));
    EXPECT_TRUE(service.WaitForLog("Shutdowning Windows...", 20s));
    holder.Kill();
    holder.Wait();
    // The reading of the failure was posted: its status flags start with "1".
    SystemClock clock;
    TMapMemory reader(clock);
    ASSERT_TRUE(reader.SetHandleIfHeld(name));
    std::string reading = reader.ReadParam("DataUPS").value_or("");
    auto flags = reading.rfind(' ');
    ASSERT_NE(flags, std::string::npos) << reading;
    EXPECT_EQ(reading[flags + 1], '1') << reading;
    EXPECT_TRUE(service.Service().Running());
}

}  // namespace
}  // namespace qv::test
