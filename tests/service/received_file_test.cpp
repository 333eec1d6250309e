/*
 * Tests InstallReceivedFile, which writes received bytes in place of a file in a directory and
 * keeps the previous file under a backup name. Each test prepares a fresh temporary directory,
 * installs, then checks contents, modes and the full listing, so that a stray temporary file or
 * backup would show. An empty returned string means success; otherwise the string is an error
 * message.
 */
#include "service/received_file.h"
#include "support/file_status.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

// Bare file names in a set, so that comparisons ignore the directory iterator's order.
std::set<std::string> Listing(const std::string& directory) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        names.insert(entry.path().filename().string());
    return names;
}

class InstallReceivedFileTest : public ::testing::Test {
  protected:
    // The directory is passed with a trailing slash, followed by the file's name and then its
    // backup's.
    std::string Install(std::string_view bytes) {
        return InstallReceivedFile(dir.Path() + "/", "Events.xml", "Events.bak", bytes);
    }
    test::TempDir dir;
};

// An existing backup is overwritten by the current file, and exactly two files remain.
TEST_F(InstallReceivedFileTest, TheOldFileBecomesTheBackupAndTheOlderBackupGoes) {
    WriteFile(dir.File("Events.xml"), "old");
    WriteFile(dir.File("Events.bak"), "older");
    ASSERT_EQ(Install("new\r\n"), "");
    EXPECT_EQ(ReadFile(dir.File("Events.xml")), "new\r\n");
    EXPECT_EQ(ReadFile(dir.File("Events.bak")), "old");
    EXPECT_EQ(Listing(dir.Path()), (std::set<std::string>{"Events.xml", "Events.bak"}));
}

TEST_F(InstallReceivedFileTest, WithoutAnOldFileThereIsNoBackup) {
    // The length must be given, or the string would end at the embedded NUL; the file must hold
    // all three bytes.
    ASSERT_EQ(Install(std::string("a\0b", 3)), "");
    EXPECT_EQ(ReadFile(dir.File("Events.xml")), std::string("a\0b", 3));
    EXPECT_EQ(Listing(dir.Path()), (std::set<std::string>{"Events.xml"}));
}

// Empty content still rotates the old file into the backup and leaves a zero-length file, not a
// missing one.
TEST_F(InstallReceivedFileTest, AnEmptyFileIsWrittenEmpty) {
    WriteFile(dir.File("Events.xml"), "old");
    ASSERT_EQ(Install(""), "");
    EXPECT_TRUE(fs::exists(dir.File("Events.xml")));
    EXPECT_EQ(fs::file_size(dir.File("Events.xml")), 0u);
    EXPECT_EQ(ReadFile(dir.File("Events.bak")), "old");
}

// Only the permission bits (07777) are compared, so the file-type bits of st_mode do not matter.
TEST_F(InstallReceivedFileTest, TheNewFileKeepsTheOldOnesPermissions) {
    WriteFile(dir.File("Events.xml"), "old");
    ASSERT_EQ(::chmod(dir.File("Events.xml").c_str(), 0640), 0);
    ASSERT_EQ(Install("new"), "");
    struct stat st {};
    ASSERT_EQ(::stat(dir.File("Events.xml").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// The desktop manager edits the documents too: a new one is the administrators' to write.
TEST_F(InstallReceivedFileTest, ANewFileIsSharedWithTheAdministratorsAlone) {
    // A umask of 022 would strip group write, so 0660 shows that the mode of a new file is set
    // explicitly.
    test::ScopedUmask umask(022);
    ASSERT_EQ(Install("new"), "");
    EXPECT_EQ(test::ModeOf(dir.File("Events.xml")), 0660u);
    EXPECT_EQ(test::StatusOf(dir.File("Events.xml"))->st_gid, test::ExpectedGroupOfSharedFiles());
}

// A link planted in the file's place is replaced like a file: what it leads to is neither
// written nor lends the new file its mode.
TEST_F(InstallReceivedFileTest, ALinkInTheFilesPlaceIsReplacedAndItsTargetLeftAlone) {
    // The target's mode 0604 differs from 0660, so the target's mode passing to the new file would
    // be detected.
    const std::string target = dir.File("target");
    WriteFile(target, "secret");
    ASSERT_EQ(::chmod(target.c_str(), 0604), 0);
    fs::create_symlink(target, dir.File("Events.xml"));
    ASSERT_EQ(Install("new"), "");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.File("Events.xml"))));
    EXPECT_EQ(ReadFile(dir.File("Events.xml")), "new");
    EXPECT_EQ(test::ModeOf(dir.File("Events.xml")), 0660u);
    EXPECT_EQ(ReadFile(target), "secret");
    EXPECT_EQ(test::ModeOf(target), 0604u);
}

TEST_F(InstallReceivedFileTest, ALeftoverTemporaryFileIsReplaced) {
    // A stale "Events.xml.part" is overwritten and then renamed away, leaving only the installed
    // file.
    WriteFile(dir.File("Events.xml.part"), "half of an earlier transfer");
    ASSERT_EQ(Install("new"), "");
    EXPECT_EQ(ReadFile(dir.File("Events.xml")), "new");
    EXPECT_EQ(Listing(dir.Path()), (std::set<std::string>{"Events.xml"}));
}

TEST_F(InstallReceivedFileTest, ABackupThatCannotBeDeletedLeavesTheOldFileInPlace) {
    // A non-empty directory where the backup should go cannot be removed, even by root.
    WriteFile(dir.File("Events.xml"), "old");
    // The old file must stay, and the error must name the backup. The listing shows that no
    // ".part" file is left behind.
    fs::create_directory(dir.File("Events.bak"));
    WriteFile(dir.File("Events.bak") + "/keep", "x");
    std::string error = Install("new");
    EXPECT_NE(error.find("Events.bak"), std::string::npos) << error;
    EXPECT_EQ(ReadFile(dir.File("Events.xml")), "old");
    EXPECT_EQ(Listing(dir.Path()), (std::set<std::string>{"Events.xml", "Events.bak"}));
}

TEST_F(InstallReceivedFileTest, ADirectoryInTheFilesPlaceIsAFailureThatChangesNothing) {
    // A non-empty directory at the file's name makes the install fail, and no temporary file may
    // remain.
    fs::create_directory(dir.File("Events.xml"));
    WriteFile(dir.File("Events.xml") + "/keep", "x");
    EXPECT_NE(Install("new"), "");
    EXPECT_TRUE(fs::is_directory(dir.File("Events.xml")));
    EXPECT_FALSE(fs::exists(dir.File("Events.xml.part")));
}

}  // namespace
}  // namespace qv
