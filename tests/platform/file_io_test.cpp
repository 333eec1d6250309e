#include "platform/file_io.h"

#include "support/temp_dir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>

namespace qv {
namespace {

mode_t ModeOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

class ReplaceFileAtomicallyTest : public ::testing::Test {
  protected:
    test::TempDir m_dir;
    std::string m_path = m_dir.File("Events.xml");
};

TEST_F(ReplaceFileAtomicallyTest, WritesANewFileWithTheGivenMode) {
    EXPECT_EQ(ReplaceFileAtomically(m_path, "new", 0640), "");
    EXPECT_EQ(test::ReadFile(m_path), "new");
    EXPECT_EQ(ModeOf(m_path), 0640u);
}

TEST_F(ReplaceFileAtomicallyTest, KeepsTheModeOfTheFileItReplaces) {
    test::WriteFile(m_path, "old");
    ::chmod(m_path.c_str(), 0600);
    EXPECT_EQ(ReplaceFileAtomically(m_path, "new", 0644), "");
    EXPECT_EQ(test::ReadFile(m_path), "new");
    EXPECT_EQ(ModeOf(m_path), 0600u);
}

TEST_F(ReplaceFileAtomicallyTest, AFailureReportsTheSystemMessage) {
    std::string inMissingDirectory = m_dir.File("missing/Events.xml");
    EXPECT_EQ(ReplaceFileAtomically(inMissingDirectory, "new"), "No such file or directory");
    EXPECT_EQ(ReplaceFileAtomically("/dev/full/Events.xml", "new"), "Not a directory");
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

    EXPECT_EQ(ReplaceFileAtomically(m_path, "new"), "");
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

}  // namespace
}  // namespace qv
