#include "platform/file_io.h"

#include "platform/log_files.h"

#include "support/file_status.h"
#include "support/temp_dir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <functional>
#include <future>

namespace qv {
namespace {

using test::ModeOf;
using test::StatusOf;

// A group that neither root nor the files of a fresh directory have: that a file got it shows
// that the group was given. Only root may give a file a group it is not a member of.
constexpr gid_t kForeignGroup = 65534;

class ReplaceFileAtomicallyTest : public ::testing::Test {
  protected:
    test::TempDir m_dir;
    std::string m_path = m_dir.File("Events.xml");
};

TEST_F(ReplaceFileAtomicallyTest, WritesANewFileWithTheGivenModeWhateverTheUmask) {
    test::ScopedUmask umask(022);
    for (mode_t mode : {0640u, 0660u}) {
        std::filesystem::remove(m_path);
        EXPECT_EQ(ReplaceFileAtomically(m_path, "new", mode, std::nullopt), "");
        EXPECT_EQ(test::ReadFile(m_path), "new");
        EXPECT_EQ(ModeOf(m_path), mode);
        EXPECT_EQ(StatusOf(m_path)->st_gid, ::getegid());
    }
}

TEST_F(ReplaceFileAtomicallyTest, KeepsTheModeOfTheFileItReplaces) {
    test::WriteFile(m_path, "old");
    ::chmod(m_path.c_str(), 0600);
    EXPECT_EQ(ReplaceFileAtomically(m_path, "new", 0644, std::nullopt), "");
    EXPECT_EQ(test::ReadFile(m_path), "new");
    EXPECT_EQ(ModeOf(m_path), 0600u);
}

TEST_F(ReplaceFileAtomicallyTest, TheGroupGivenGoesToNewAndReplacedFilesAlike) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root gives a file a group it is not a member of";
    EXPECT_EQ(ReplaceFileAtomically(m_path, "new", 0660, kForeignGroup), "");
    EXPECT_EQ(StatusOf(m_path)->st_gid, kForeignGroup);
    EXPECT_EQ(ModeOf(m_path), 0660u);

    // A replaced file keeps owner, group and mode, unless a group is given.
    ASSERT_EQ(::chown(m_path.c_str(), kForeignGroup, kForeignGroup), 0);
    ASSERT_EQ(::chmod(m_path.c_str(), 0604), 0);
    EXPECT_EQ(ReplaceFileAtomically(m_path, "kept", 0660, std::nullopt), "");
    auto kept = StatusOf(m_path);
    EXPECT_EQ(kept->st_uid, kForeignGroup);
    EXPECT_EQ(kept->st_gid, kForeignGroup);
    EXPECT_EQ(kept->st_mode & 07777, 0604u);
    EXPECT_EQ(ReplaceFileAtomically(m_path, "regrouped", 0660, ::getegid()), "");
    EXPECT_EQ(StatusOf(m_path)->st_gid, ::getegid());
    EXPECT_EQ(ModeOf(m_path), 0604u);
}

// A link planted in the file's place must neither lead the write elsewhere nor lend the new
// file its target's mode.
TEST_F(ReplaceFileAtomicallyTest, ASymbolicLinkInTheFilesPlaceIsReplacedNotFollowed) {
    const std::string target = m_dir.File("target");
    test::WriteFile(target, "secret");
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    ASSERT_EQ(::symlink(target.c_str(), m_path.c_str()), 0);
    EXPECT_EQ(ReplaceFileAtomically(m_path, "new", 0660, std::nullopt), "");
    EXPECT_TRUE(S_ISREG(StatusOf(m_path)->st_mode));
    EXPECT_EQ(test::ReadFile(m_path), "new");
    EXPECT_EQ(ModeOf(m_path), 0660u);
    EXPECT_EQ(test::ReadFile(target), "secret");
    EXPECT_EQ(ModeOf(target), 0600u);
}

TEST_F(ReplaceFileAtomicallyTest, AFailureReportsTheSystemMessage) {
    std::string inMissingDirectory = m_dir.File("missing/Events.xml");
    EXPECT_EQ(ReplaceFileAtomically(inMissingDirectory, "new", 0660, std::nullopt),
              "No such file or directory");
    EXPECT_EQ(ReplaceFileAtomically("/dev/full/Events.xml", "new", 0660, std::nullopt),
              "Not a directory");
}

// What a writer killed between creating its temporary and renaming it leaves behind, and what
// else may lie beside the file.
TEST_F(ReplaceFileAtomicallyTest, RemovesTheTemporariesOfDeadWritersOnly) {
    test::WriteFile(m_path, "old");
    const std::string dead = m_dir.File(".Events.xml.tmp-a1B2c3");
    const std::string living = m_dir.File(".Events.xml.tmp-Z9y8X7");
    const std::string kept[] = {
        m_dir.File(".Events.xml.tmp-abc"),       // not a name the writer makes
        m_dir.File(".Schedule.xml.tmp-a1B2c3"),  // another file's
        m_dir.File("Events.xml.bak"),
    };
    for (const std::string& path : {dead, living})
        test::WriteFile(path, "half");
    for (const std::string& path : kept)
        test::WriteFile(path, "other");
    int held = ::open(living.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    EXPECT_EQ(ReplaceFileAtomically(m_path, "new", 0660, std::nullopt), "");
    ::close(held);

    EXPECT_EQ(test::ReadFile(m_path), "new");
    EXPECT_FALSE(FileExists(dead));
    EXPECT_TRUE(FileExists(living)) << "a writer still holds it";
    for (const std::string& path : kept)
        EXPECT_TRUE(FileExists(path)) << path;
    // And the writer's own temporary is gone: only the files above are left.
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(m_dir.Path()))
        ++entries;
    EXPECT_EQ(entries, 1u + 1u + std::size(kept));
}

TEST(ReadWholeFile, DoesNotFollowASymbolicLink) {
    test::TempDir dir;
    test::WriteFile(dir.File("target"), "secret");
    ASSERT_EQ(::symlink(dir.File("target").c_str(), dir.File("settings.reg").c_str()), 0);
    std::string error;
    EXPECT_FALSE(ReadWholeFile(dir.File("settings.reg"), &error));
    EXPECT_EQ(error, "Too many levels of symbolic links");
    EXPECT_EQ(ReadWholeFile(dir.File("target")), "secret");
}

// A FIFO in a file's place would hold a reader in open() until a writer came: every way the
// programs open their files refuses it at once, and a directory alike.
TEST(OpenRegularFile, AFifoOrADirectoryIsRefusedWithoutWaiting) {
    test::TempDir dir;
    ASSERT_EQ(::mkfifo(dir.File("Schedule.xml").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(dir.File("Events.xml").c_str(), 0700), 0);
    DiskLogFiles files;
    struct Opener {
        const char* name;
        std::function<std::string(const std::string& path)> open;
    } openers[] = {
        {"ReadWholeFile",
         [](const std::string& path) {
             std::string error;
             EXPECT_FALSE(ReadWholeFile(path, &error));
             return error;
         }},
        {"DiskLogFiles::Append",
         [&](const std::string& path) {
             auto result = files.Append(path, "line\n", 0660);
             EXPECT_EQ(result.outcome, LogFiles::Outcome::CannotOpen);
             return result.message;
         }},
        {"FileLock",
         [](const std::string& path) {
             FileLock lock(path, 0660, std::nullopt);
             EXPECT_FALSE(lock.Locked());
             return lock.Error();
         }},
    };
    for (const auto& opener : openers) {
        for (const char* name : {"Schedule.xml", "Events.xml"}) {
            SCOPED_TRACE(std::string(opener.name) + " on " + name);
            const std::string path = dir.File(name);
            auto refused = std::async(std::launch::async, [&] { return opener.open(path); });
            if (refused.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
                ADD_FAILURE() << "waited in open()";
                ::close(::open(path.c_str(), O_RDWR | O_NONBLOCK));  // lets it go
            }
            EXPECT_EQ(refused.get(), kNotRegularFile);
        }
    }
}

class FileLockTest : public ::testing::Test {
  protected:
    test::TempDir m_dir;
    std::string m_path = m_dir.File(".settings.lock");
};

TEST_F(FileLockTest, CreatesTheLockFileWithTheGivenModeWhateverTheUmask) {
    test::ScopedUmask umask(022);
    FileLock lock(m_path, 0660, std::nullopt);
    EXPECT_TRUE(lock.Locked()) << lock.Error();
    EXPECT_EQ(ModeOf(m_path), 0660u);
}

// Every administrator opens the lock for writing, whoever created it: an existing lock file is
// given the mode and the group too.
TEST_F(FileLockTest, GivesAnExistingLockFileTheModeAndTheGroup) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root gives a file a group it is not a member of";
    test::WriteFile(m_path, "");
    ASSERT_EQ(::chmod(m_path.c_str(), 0600), 0);
    FileLock lock(m_path, 0660, kForeignGroup);
    EXPECT_TRUE(lock.Locked()) << lock.Error();
    EXPECT_EQ(ModeOf(m_path), 0660u);
    EXPECT_EQ(StatusOf(m_path)->st_gid, kForeignGroup);
}

TEST_F(FileLockTest, ASymbolicLinkInItsPlaceIsRefusedAndItsTargetLeftAlone) {
    const std::string target = m_dir.File("target");
    test::WriteFile(target, "secret");
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    ASSERT_EQ(::symlink(target.c_str(), m_path.c_str()), 0);
    FileLock lock(m_path, 0660, ::getegid());
    EXPECT_FALSE(lock.Locked());
    EXPECT_EQ(lock.Error(), "Too many levels of symbolic links");
    EXPECT_EQ(ModeOf(target), 0600u);
    EXPECT_EQ(test::ReadFile(target), "secret");
}

// A user outside the group is told who may write the shared files, with the file named by
// the caller.
TEST(SharedFileAccess, ARefusedWriteSaysWhoMayWrite) {
    test::TempDir home;
    ASSERT_EQ(::chmod(home.Path().c_str(), 0755), 0);
    const std::string path = home.Path() + "/Events.xml";
    auto refused = test::RunAsNobody([&] {
        std::string error = ReplaceFileAtomically(path, "<x/>", 0660, std::nullopt);
        return error ==
               "Permission denied (only root and members of the group quorvane may "
               "write it)";
    });
    if (!refused)
        GTEST_SKIP() << test::kNeedsRootForNobody;
    EXPECT_TRUE(*refused);
    EXPECT_FALSE(FileExists(path));
    EXPECT_EQ(WriteErrorMessage(ENOSPC), SystemMessage(ENOSPC));
}

// The desktop manager shows the settings read-only to a user who could not save them.
TEST(SharedFileAccess, MayWriteInTellsWhetherThisUserMayReplaceFilesThere) {
    test::TempDir home;
    const std::string shared = home.File("shared");
    const std::string closed = home.File("closed");
    ASSERT_EQ(::chmod(home.Path().c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
    ASSERT_EQ(::mkdir(closed.c_str(), 0755), 0);
    EXPECT_TRUE(MayWriteIn(closed));  // its owner
    EXPECT_FALSE(MayWriteIn(home.File("missing")));
    auto seen = test::RunAsNobody([&] { return MayWriteIn(shared) && !MayWriteIn(closed); });
    if (!seen)
        GTEST_SKIP() << test::kNeedsRootForNobody;
    EXPECT_TRUE(*seen);
}

}  // namespace
}  // namespace qv
