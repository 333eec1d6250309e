/*
 * Tests SettingsStore, which keeps a SettingsDocument in the settings file named by a Paths value.
 * Read parses that file into a SettingsReader, whose typed getters look names up without regard to
 * case and throw SettingTypeError on a value of the other type. Update takes the lock file,
 * re-reads the file, runs the callback on the document and writes the result. It returns an empty
 * string on success or a message that starts with the failing path.
 */
#include "shared/settings_store.h"

#include "platform/file_io.h"
#include "shared/password_cipher.h"
#include "support/file_status.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qv {
namespace {

class SettingsStoreTest : public ::testing::Test {
  protected:
    // Fails the test on any problem, for tests that expect the file to read cleanly.
    SettingsReader Read() {
        std::vector<std::string> problems;
        SettingsReader reader = m_store.Read(problems);
        EXPECT_TRUE(problems.empty()) << problems.front();
        return reader;
    }
    std::string File() const { return m_paths.SettingsFile(); }

    test::TempDir m_home;
    // Members are built in declaration order, so the temporary home exists before the paths
    // derived from it and the store built from those.
    Paths m_paths = PathsForHome(m_home.Path());
    SettingsStore m_store{m_paths};
};

TEST_F(SettingsStoreTest, MissingFileReadsAsEmptyAndIsNotCreated) {
    SettingsReader reader = Read();
    // A missing file is not a problem and reads as an empty document, so every getter returns an
    // empty optional.
    EXPECT_EQ(reader.Document().Size(), 0u);
    EXPECT_FALSE(reader.String("Port").has_value());
    EXPECT_FALSE(reader.Integer("Interval").has_value());
    EXPECT_FALSE(reader.Flag("Debug").has_value());
    EXPECT_FALSE(reader.Encrypted("ServerPassword", kDefaultPassphrase).has_value());
    EXPECT_FALSE(FileExists(File()));
}

TEST_F(SettingsStoreTest, UpdateCreatesTheFileAndReadsBackTypedValues) {
    ASSERT_EQ(m_store.Update([](SettingsDocument& d) {
        d.SetString("Port", "COM2");
        d.SetDword("Interval", 5);
        // Flag reads a dword and treats any nonzero value as true, so 2 reads as true and 0 as
        // false.
        d.SetDword("Debug", 2);
        d.SetDword("As Server", 0);
        // The password is stored encrypted under "phrase". Encrypted must return the plain text,
        // including the blanks at both ends.
        d.SetString("ServerPassword", EncryptPassword(" pass word ", "phrase"));
    }),
              "");
    EXPECT_EQ(test::ReadFile(File()).rfind("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\", 0), 0u);
    struct stat st {};
    ASSERT_EQ(::stat(File().c_str(), &st), 0);
    // Only the permission bits are compared: owner and group may read and write, and others have
    // no access.
    EXPECT_EQ(st.st_mode & 0777, 0660u);

    SettingsReader reader = Read();
    EXPECT_EQ(reader.String("port"), "COM2");
    EXPECT_EQ(reader.Integer("INTERVAL"), 5);
    EXPECT_EQ(reader.Flag("Debug"), true);
    EXPECT_EQ(reader.Flag("As Server"), false);
    EXPECT_EQ(reader.Encrypted("ServerPassword", "phrase"), " pass word ");
}

// Someone who may write in the settings directory puts a link where the lock file goes: the
// update must neither open nor change the mode of what it leads to.
TEST_F(SettingsStoreTest, ALinkInPlaceOfTheLockFileStopsTheUpdateAndLeavesItsTarget) {
    const std::string target = m_home.File("target");
    test::WriteFile(target, "secret");
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    ASSERT_EQ(::symlink(target.c_str(), m_paths.SettingsLockFile().c_str()), 0);
    std::string error = m_store.Update([](SettingsDocument& d) { d.SetString("Port", "COM2"); });
    // The expected message is the system text for ELOOP. Opening the lock file must fail with it
    // instead of following the link to the target.
    EXPECT_EQ(error, m_paths.SettingsLockFile() + ": Too many levels of symbolic links");
    EXPECT_EQ(test::ModeOf(target), 0600u);
    EXPECT_EQ(test::ReadFile(target), "secret");
    // The update stops before the settings file is created.
    EXPECT_FALSE(FileExists(File()));
}

TEST_F(SettingsStoreTest, TheFileAndItsLockAreSharedWithTheAdministrators) {
    // Under umask 022 a plainly created file would lack the group write bit, so 0660 shows that
    // the store sets the mode itself.
    test::ScopedUmask umask(022);
    ASSERT_EQ(m_store.Update([](SettingsDocument& d) { d.SetString("Port", "COM2"); }), "");
    for (const std::string& path : {File(), m_paths.SettingsLockFile()}) {
        EXPECT_EQ(test::ModeOf(path), 0660u) << path;
        EXPECT_EQ(test::StatusOf(path)->st_gid, test::ExpectedGroupOfSharedFiles()) << path;
    }
}

TEST_F(SettingsStoreTest, ValueOfTheOtherTypeThrowsNamingTheValueAsAsked) {
    ASSERT_EQ(m_store.Update([](SettingsDocument& d) {
        d.SetString("Interval", "5");
        d.SetDword("Port", 1);
    }),
              "");
    SettingsReader reader = Read();
    struct Case {
        const char* name;
        std::function<void()> read;
    } cases[] = {
        {"interval", [&] { reader.Integer("interval"); }},
        {"Interval", [&] { reader.Flag("Interval"); }},
        {"PORT", [&] { reader.String("PORT"); }},
        {"Port", [&] { reader.Encrypted("Port", kDefaultPassphrase); }},
    };
    for (const auto& c : cases) {
        try {
            c.read();
            ADD_FAILURE() << "no error for " << c.name;
        } catch (const SettingTypeError& error) {
            // The message quotes the name as the caller spelled it, not as it is stored.
            EXPECT_EQ(std::string(error.what()),
                      std::string("Invalid data type for \"") + c.name + "\"");
        }
    }
    EXPECT_EQ(reader.String("Interval"), "5") << "the right type still reads";
}

TEST_F(SettingsStoreTest, ReadReportsBadLinesWithTheFileAndKeepsTheRest) {
    test::WriteFile(File(),
                    "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Quorvane\\Settings]\n"
                    "\"Port\"=\"COM1\"\n\"Interval\"=dword:zz\n\"Debug\"=dword:00000001\n");
    std::vector<std::string> problems;
    SettingsReader reader = m_store.Read(problems);
    // Parse problems are prefixed with the file path. The bad line's value is absent while the
    // other values still read.
    EXPECT_EQ(problems, std::vector<std::string>{File() + ": line 5: bad dword digits"});
    EXPECT_EQ(reader.String("Port"), "COM1");
    EXPECT_EQ(reader.Flag("Debug"), true);
    EXPECT_FALSE(reader.Integer("Interval").has_value());
}

TEST_F(SettingsStoreTest, UpdateRefusesToDropABadLineAndLeavesTheFile) {
    const std::string text =
        "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Quorvane\\Settings]\n\"Port\"=\"COM1\n";
    test::WriteFile(File(), text);
    bool called = false;
    std::string error = m_store.Update([&](SettingsDocument& d) {
        called = true;
        d.SetString("Other", "x");
    });
    // A file that does not parse cleanly is not rewritten, since writing the document back would
    // drop the bad line. The first problem is returned, the callback never runs and the text stays
    // the same.
    EXPECT_EQ(error, File() + ": line 4: missing closing quote");
    EXPECT_FALSE(called);
    EXPECT_EQ(test::ReadFile(File()), text);
}

TEST_F(SettingsStoreTest, TwoStoresKeepEachOthersValues) {
    SettingsStore other(m_paths);
    ASSERT_EQ(m_store.Update([](SettingsDocument& d) { d.SetString("Port", "COM3"); }), "");
    // Each Update re-reads the file, so one store's value survives the other's update. An update
    // that deletes a missing name still succeeds.
    ASSERT_EQ(other.Update([](SettingsDocument& d) { d.SetDword("Interval", 7); }), "");
    ASSERT_EQ(m_store.Update([](SettingsDocument& d) { d.Delete("Nothing"); }), "");
    SettingsReader reader = Read();
    EXPECT_EQ(reader.String("Port"), "COM3");
    EXPECT_EQ(reader.Integer("Interval"), 7);
}

// A child process and this one update different values at the same time; without the lock and
// the re-read under it, one side's write would drop values the other had just written.
TEST_F(SettingsStoreTest, ConcurrentWritersInTwoProcessesLoseNothing) {
    constexpr int kRounds = 40;
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SettingsStore store(m_paths);
        for (int i = 0; i < kRounds; ++i) {
            std::string name = "Child " + std::to_string(i);
            // _exit skips exit handlers and stdio flushing, so the forked copy of the test process
            // does not report or clean up a second time.
            if (!store.Update([&](SettingsDocument& d) { d.SetDword(name, i); }).empty()) {
                ::_exit(1);
            }
        }
        ::_exit(0);
    }
    for (int i = 0; i < kRounds; ++i) {
        std::string name = "Parent " + std::to_string(i);
        ASSERT_EQ(m_store.Update([&](SettingsDocument& d) { d.SetString(name, "p"); }), "");
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    SettingsReader reader = Read();
    // Forty child dwords and forty parent strings must all be present.
    EXPECT_EQ(reader.Document().Size(), 2u * kRounds);
    for (int i = 0; i < kRounds; ++i) {
        EXPECT_EQ(reader.Integer("Child " + std::to_string(i)), i);
        EXPECT_EQ(reader.String("Parent " + std::to_string(i)), "p");
    }
}

TEST_F(SettingsStoreTest, FailedWriteLeavesTheOldFileWhole) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into a read-only directory";
    ASSERT_EQ(m_store.Update([](SettingsDocument& d) { d.SetString("Port", "COM1"); }), "");
    const std::string before = test::ReadFile(File());
    // A read-only directory makes the write fail with permission denied while the old file stays
    // readable.
    ASSERT_EQ(::chmod(m_home.Path().c_str(), 0555), 0);
    std::string error = m_store.Update([](SettingsDocument& d) { d.SetString("Port", "COM9"); });
    ::chmod(m_home.Path().c_str(), 0755);
    EXPECT_NE(error.find(File() + ": "), std::string::npos) << error;
    EXPECT_NE(error.find("Permission denied"), std::string::npos) << error;
    EXPECT_EQ(test::ReadFile(File()), before);
}

TEST_F(SettingsStoreTest, UnreadableFileIsNeitherReadAsEmptyNorOverwritten) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads any file";
    ASSERT_EQ(m_store.Update([](SettingsDocument& d) { d.SetString("Port", "COM1"); }), "");
    const std::string before = test::ReadFile(File());
    ASSERT_EQ(::chmod(File().c_str(), 0), 0);
    std::vector<std::string> problems;
    m_store.Read(problems);
    // An unreadable file is reported instead of being read as empty, and Update then refuses to
    // overwrite it.
    EXPECT_EQ(problems, std::vector<std::string>{File() + ": Permission denied"});
    std::string error = m_store.Update([](SettingsDocument& d) { d.SetString("Other", "x"); });
    EXPECT_EQ(error, File() + ": Permission denied");
    ::chmod(File().c_str(), 0660);
    EXPECT_EQ(test::ReadFile(File()), before);
}

}  // namespace
}  // namespace qv
