// The shared-memory object against other local processes: what the keeper takes, replaces and
// repairs, what the adopters refuse, and a truncation under a guard.
#include "platform/shared_memory.h"

#include "platform/file_io.h"
#include "platform/paths.h"
#include "support/forked_child.h"
#include "support/shm_object.h"
#include "support/temp_dir.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <optional>

namespace qv {
namespace {

using test::ForkedChild;
using Parent = ForkedChild::Parent;
using Mode = SharedMemory::Mode;
using Result = SharedMemory::Result;

constexpr size_t kSize = 1024;
constexpr uint8_t kMark = 0x5A;
constexpr char kReady = 'r';

// Marks every byte of a new object, so that a test sees it was started afresh.
void Mark(std::span<uint8_t> bytes) {
    std::fill(bytes.begin(), bytes.end(), kMark);
}

// The group a board made by this test process gets.
gid_t BoardGroup() {
    group* shared = ::getgrnam("quorvane");
    return shared && ::geteuid() == 0 ? shared->gr_gid : ::getegid();
}

bool AllMarked(std::span<const uint8_t> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == kMark; });
}

class SharedMemoryTest : public ::testing::Test {
  protected:
    void TearDown() override { ::shm_unlink(name.c_str()); }

    // An object under the name as another process of this user would make it.
    int MakeObject(mode_t mode) {
        int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        EXPECT_GE(fd, 0) << SystemMessage(errno);
        EXPECT_EQ(::ftruncate(fd, kSize), 0);
        EXPECT_EQ(::fchmod(fd, mode), 0);
        return fd;
    }

    test::TempDir home;
    std::string name = PathsForHome(home.Path()).boardName;
};

// What the keeper must never take for its board: each is removed and a board of its own made.
TEST_F(SharedMemoryTest, TheKeeperReplacesWhatItCannotTrust) {
    auto nobody = test::NobodyWhenRoot();
    std::string target = home.File("target");
    struct Case {
        const char* what;
        bool needsNobody;
        std::function<void()> place;
    } cases[] = {
        {"another user's object", true,
         [&] {
             ForkedChild squatter([&](const Parent&) {
                 if (!test::BecomeUser(*nobody))
                     return false;
                 int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
                 return fd >= 0 && ::fchmod(fd, 0660) == 0 && ::ftruncate(fd, kSize) == 0;
             });
             ASSERT_EQ(squatter.Wait(), 0);
         }},
        {"a mode that lets others write", false, [&] { ::close(MakeObject(0666)); }},
        {"a mode that lets others read", false, [&] { ::close(MakeObject(0664)); }},
        {"another group", true,
         [&] {
             int fd = MakeObject(0660);
             ASSERT_EQ(::fchown(fd, static_cast<uid_t>(-1), nobody->gid), 0);
             ::close(fd);
         }},
        {"a symbolic link", false,
         [&] {
             test::WriteFile(target, "keep");
             ASSERT_EQ(::symlink(target.c_str(), test::ShmPath(name).c_str()), 0);
         }},
        {"a named pipe", false, [&] { ASSERT_EQ(::mkfifo(test::ShmPath(name).c_str(), 0666), 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsNobody && !nobody) {
            std::cout << "[  SKIPPED ] " << c.what << ": only root can act as another user\n";
            continue;
        }
        c.place();
        SharedMemory keeper;
        ASSERT_EQ(keeper.Open(name, kSize, Mode::Keep, Mark), Result::Created) << keeper.Error();
        EXPECT_EQ(keeper.Bytes().size(), kSize);
        EXPECT_TRUE(AllMarked(keeper.Bytes()));
        auto st = test::StatShm(name);
        ASSERT_TRUE(st);
        EXPECT_TRUE(S_ISREG(st->st_mode));
        EXPECT_EQ(st->st_uid, ::geteuid());
        EXPECT_EQ(st->st_mode & 07777, 0660u);
        EXPECT_EQ(st->st_gid, BoardGroup());
        keeper.Close();
        EXPECT_FALSE(test::StatShm(name));
    }
    EXPECT_EQ(test::ReadFile(target), "keep");
}

// A board of the keeper's own, held by another program, is taken as it is: the same object.
TEST_F(SharedMemoryTest, TheKeeperAdoptsItsOwnBoardHeldByAnother) {
    SharedMemory holder;
    ASSERT_EQ(holder.Open(name, kSize, Mode::OpenOrCreate, Mark), Result::Created);
    holder.Bytes()[5] = 7;
    SharedMemory keeper;
    ASSERT_EQ(keeper.Open(name, kSize, Mode::Keep, {}), Result::Adopted) << keeper.Error();
    EXPECT_EQ(keeper.Bytes()[5], 7);
    keeper.Bytes()[6] = 8;
    EXPECT_EQ(holder.Bytes()[6], 8);
}

// Its own board with a narrower mode is kept, and opened to the group again.
TEST_F(SharedMemoryTest, TheKeeperGivesItsOwnNarrowerBoardTheBoardsMode) {
    int fd = MakeObject(0600);
    ASSERT_EQ(::flock(fd, LOCK_SH), 0);
    SharedMemory keeper;
    ASSERT_EQ(keeper.Open(name, kSize, Mode::Keep, {}), Result::Adopted) << keeper.Error();
    struct stat st {};
    ASSERT_EQ(::fstat(fd, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0660u);
    ::close(fd);
}

// A member of the group truncated or grew the board: the keeper brings the same object back to
// its size and starts it afresh.
TEST_F(SharedMemoryTest, TheKeeperBringsAHeldBoardOfAnotherSizeBack) {
    for (off_t size : {off_t{0}, off_t{100}, off_t{4096}}) {
        SCOPED_TRACE(size);
        SharedMemory holder;
        ASSERT_EQ(holder.Open(name, kSize, Mode::OpenOrCreate, {}), Result::Created);
        auto before = test::StatShm(name);
        ASSERT_TRUE(test::ResizeShm(name, size));
        SharedMemory keeper;
        ASSERT_EQ(keeper.Open(name, kSize, Mode::Keep, Mark), Result::Created) << keeper.Error();
        EXPECT_EQ(keeper.Bytes().size(), kSize);
        EXPECT_TRUE(AllMarked(keeper.Bytes()));
        auto after = test::StatShm(name);
        ASSERT_TRUE(after);
        EXPECT_EQ(after->st_ino, before->st_ino);
        EXPECT_EQ(after->st_size, static_cast<off_t>(kSize));
    }
}

// An exclusive lock that stays is not waited for: that object is left to its locker.
TEST_F(SharedMemoryTest, TheKeeperReplacesABoardThatAnotherProcessKeepsLocked) {
    int fd = MakeObject(0660);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    SharedMemory keeper;
    ASSERT_EQ(keeper.Open(name, kSize, Mode::Keep, Mark), Result::Created) << keeper.Error();
    struct stat locked {};
    ASSERT_EQ(::fstat(fd, &locked), 0);
    EXPECT_NE(test::StatShm(name)->st_ino, locked.st_ino);
    ::close(fd);
}

// The other programs refuse a board that another user put under the name, whether it is held
// or not, and leave it as it is.
TEST_F(SharedMemoryTest, AdoptersRefuseAnotherUsersObject) {
    auto nobody = test::NobodyWhenRoot();
    if (!nobody)
        GTEST_SKIP() << "only root can act as another user";
    ForkedChild squatter([&](const Parent& parent) {
        if (!test::BecomeUser(*nobody))
            return false;
        SharedMemory mine;
        if (mine.Open(name, kSize, Mode::OpenOrCreate, Mark) != Result::Created)
            return false;
        parent.Send(kReady);
        parent.Receive();
        return AllMarked(mine.Bytes());
    });
    ASSERT_EQ(squatter.Receive(), kReady);
    for (Mode mode : {Mode::OpenExisting, Mode::OpenOrCreate}) {
        SharedMemory adopter;
        EXPECT_EQ(adopter.Open(name, kSize, mode, {}), Result::OpenError);
        EXPECT_EQ(adopter.Error(), SystemMessage(EPERM));
    }
    squatter.Send('x');
    EXPECT_EQ(squatter.Wait(), 0);
}

TEST_F(SharedMemoryTest, AdoptersNeverFollowASymbolicLink) {
    std::string target = home.File("target");
    test::WriteFile(target, "keep");
    ASSERT_EQ(::symlink(target.c_str(), test::ShmPath(name).c_str()), 0);
    for (Mode mode : {Mode::OpenExisting, Mode::OpenOrCreate}) {
        SharedMemory adopter;
        EXPECT_EQ(adopter.Open(name, kSize, mode, Mark), Result::OpenError);
        EXPECT_EQ(adopter.Error(), SystemMessage(ELOOP));
    }
    EXPECT_EQ(test::ReadFile(target), "keep");
}

// The object truncated under a guarded access: the access completes on zeros and the owner
// learns of it afterwards.
TEST_F(SharedMemoryTest, AGuardedAccessSurvivesTruncation) {
    constexpr size_t kPages = 3 * 4096;
    SharedMemory memory;
    ASSERT_EQ(memory.Open(name, kPages, Mode::OpenOrCreate, Mark), Result::Created);
    ASSERT_TRUE(test::ResizeShm(name, 4096));
    {
        SharedMemory::Guard guard(memory);
        auto bytes = memory.Bytes();
        EXPECT_EQ(bytes[9000], 0);
        bytes[10] = 1;
        EXPECT_EQ(bytes[10], 1);
        EXPECT_EQ(bytes[11], 0);
    }
    EXPECT_TRUE(memory.Faulted());
    EXPECT_FALSE(memory.Intact());
}

TEST_F(SharedMemoryTest, IntactShowsWhatOthersDidToTheObject) {
    struct Case {
        const char* what;
        std::function<void()> act;
        bool intact;
    } cases[] = {
        {"nothing", [] {}, true},
        {"truncated", [&] { ASSERT_TRUE(test::ResizeShm(name, 10)); }, false},
        {"grown", [&] { ASSERT_TRUE(test::ResizeShm(name, 2 * kSize)); }, false},
        {"unlinked", [&] { ASSERT_EQ(::shm_unlink(name.c_str()), 0); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SharedMemory memory;
        ASSERT_EQ(memory.Open(name, kSize, Mode::OpenOrCreate, {}), Result::Created);
        c.act();
        EXPECT_EQ(memory.Intact(), c.intact);
        EXPECT_FALSE(memory.Faulted());
    }
    SharedMemory closed;
    EXPECT_FALSE(closed.Intact());
}

// A truncated object touched outside every guard still ends the process, also while this
// thread guards another object.
TEST_F(SharedMemoryTest, ABusErrorOutsideEveryGuardStillEndsTheProcess) {
    std::string other = name + "-other";
    for (bool guardOther : {false, true}) {
        SCOPED_TRACE(guardOther ? "another object guarded" : "nothing guarded");
        ForkedChild child([&](const Parent& parent) {
            // The report of a sanitizer would only clutter the test's output.
            int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, STDERR_FILENO);
            SharedMemory truncated, guarded;
            if (truncated.Open(name, kSize, Mode::OpenOrCreate, {}) != Result::Created ||
                guarded.Open(other, kSize, Mode::OpenOrCreate, {}) != Result::Created ||
                !test::ResizeShm(name, 0)) {
                return false;
            }
            // The handler is in place from the first guard on.
            { SharedMemory::Guard installed(guarded); }
            std::optional<SharedMemory::Guard> guard;
            if (guardOther)
                guard.emplace(guarded);
            parent.Send(kReady);
            volatile uint8_t byte = truncated.Bytes()[0];
            parent.Send(static_cast<char>(byte + 1));
            return true;
        });
        ASSERT_EQ(child.Receive(), kReady);
        EXPECT_EQ(child.Receive(), 0);  // ended at the access, by the signal or a sanitizer
        EXPECT_NE(child.Wait(), 0);
        ::shm_unlink(name.c_str());
        ::shm_unlink(other.c_str());
    }
}

}  // namespace
}  // namespace qv
