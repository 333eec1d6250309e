#include "platform/log_files.h"
#include "platform/file_io.h"

#include "support/file_status.h"
#include "support/temp_dir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <optional>

namespace qv {
namespace {

// Standard error redirected to a file for the fixture's life, and JOURNAL_STREAM as a case sets
// it; both restored afterwards.
class SyslogOnStandardError : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const char* old = std::getenv("JOURNAL_STREAM"))
            m_savedStream = old;
        m_savedError = ::dup(STDERR_FILENO);
        int fd = ::open(m_errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::dup2(fd, STDERR_FILENO), STDERR_FILENO);
        ::close(fd);
    }
    void TearDown() override {
        ::dup2(m_savedError, STDERR_FILENO);
        ::close(m_savedError);
        if (m_savedStream) {
            ::setenv("JOURNAL_STREAM", m_savedStream->c_str(), 1);
        } else {
            ::unsetenv("JOURNAL_STREAM");
        }
    }

    // "device:inode" of a file, as systemd writes it for the stream it connects.
    static std::string StreamOf(int fd) {
        struct stat status {};
        EXPECT_EQ(::fstat(fd, &status), 0);
        return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
    }

    std::string Reported() const { return test::ReadFile(m_errorFile); }

    test::TempDir m_dir;
    std::string m_errorFile = m_dir.File("stderr");

  private:
    int m_savedError = -1;
    std::optional<std::string> m_savedStream;
};

TEST_F(SyslogOnStandardError, CopiesReportsThereUnlessItIsTheJournal) {
    test::WriteFile(m_dir.File("other"), "");
    int other = ::open(m_dir.File("other").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    const std::string otherStream = StreamOf(other);
    ::close(other);
    const struct {
        const char* name;
        std::optional<std::string> journalStream;
        bool copied;
    } cases[] = {
        {"no journal", std::nullopt, true},
        {"standard error is the journal", StreamOf(STDERR_FILENO), false},
        // Inherited from a parent under systemd while standard error leads elsewhere.
        {"the journal is another stream", otherStream, true},
        {"unreadable variable", "journal", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(::ftruncate(STDERR_FILENO, 0), 0);
        ASSERT_EQ(::lseek(STDERR_FILENO, 0, SEEK_SET), 0);
        if (c.journalStream) {
            ::setenv("JOURNAL_STREAM", c.journalStream->c_str(), 1);
        } else {
            ::unsetenv("JOURNAL_STREAM");
        }
        {
            Syslog syslog;
            syslog.Report("Не могу открыть на запись файл: /proc/qv/QVM.log", true);
            syslog.Report("Dry run: would power off", false);
        }
        const std::string expected = "QV_Manager[" + std::to_string(::getpid()) +
                                     "]: Не могу открыть на запись файл: /proc/qv/QVM.log\n"
                                     "QV_Manager[" +
                                     std::to_string(::getpid()) + "]: Dry run: would power off\n";
        EXPECT_EQ(Reported(), c.copied ? expected : "");
    }
}

// Appends to a file that takes them, to a device whose disk is full and to a place where no
// file can be created (even for root).
TEST(DiskLogFiles, AppendTellsWhatBecameOfTheLine) {
    test::TempDir dir;
    const std::string log = dir.File("QVM.log");
    test::WriteFile(log, "first\r\n");
    const struct {
        const char* name;
        std::string path;
        LogFiles::Outcome outcome;
        std::string message;
    } cases[] = {
        {"writable", log, LogFiles::Outcome::Written, ""},
        // A device, like a FIFO, is no place for a log: refused before anything is written.
        {"a device", "/dev/full", LogFiles::Outcome::CannotOpen, kNotRegularFile},
        {"cannot be created", "/proc/qv-missing/QVM.log", LogFiles::Outcome::CannotOpen,
         "No such file or directory"},
    };
    DiskLogFiles files;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = files.Append(c.path, "second\r\n", 0660);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.message, c.message);
    }
    EXPECT_EQ(test::ReadFile(log), "first\r\nsecond\r\n");
}

// A new file gets exactly the mode asked for and the group given, whatever the umask; an existing
// file keeps its own.
TEST(DiskLogFiles, AFileItCreatesGetsTheModeAndTheGroup) {
    test::ScopedUmask umask(022);
    test::TempDir dir;
    // Only root may give a file a group it is not a member of.
    const gid_t group = ::geteuid() == 0 ? 65534 : ::getegid();
    DiskLogFiles files(group);
    for (mode_t mode : {0640u, 0660u}) {
        const std::string path = dir.File("new-" + std::to_string(mode));
        EXPECT_EQ(files.Append(path, "line\r\n", mode).outcome, LogFiles::Outcome::Written);
        EXPECT_EQ(test::ModeOf(path), mode);
        EXPECT_EQ(test::StatusOf(path)->st_gid, group);
    }
    const std::string existing = dir.File("existing");
    test::WriteFile(existing, "first\r\n");
    ASSERT_EQ(::chmod(existing.c_str(), 0600), 0);
    EXPECT_EQ(files.Append(existing, "second\r\n", 0660).outcome, LogFiles::Outcome::Written);
    EXPECT_EQ(test::ModeOf(existing), 0600u);
    EXPECT_EQ(test::StatusOf(existing)->st_gid, ::getegid());
    EXPECT_EQ(test::ReadFile(existing), "first\r\nsecond\r\n");
}

TEST(DiskLogFiles, ALinkInTheFilesPlaceIsNotFollowed) {
    test::TempDir dir;
    const std::string victim = dir.File("victim");
    test::WriteFile(victim, "untouched");
    const struct {
        const char* name;
        std::string target;
    } cases[] = {
        {"to a file", victim},
        {"dangling", dir.File("would-be-created")},
    };
    DiskLogFiles files;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string link = dir.File(std::string("QVM.log ") + c.name);
        ASSERT_EQ(::symlink(c.target.c_str(), link.c_str()), 0);
        auto result = files.Append(link, "forged\r\n", 0660);
        EXPECT_EQ(result.outcome, LogFiles::Outcome::CannotOpen);
        EXPECT_EQ(result.message, "Too many levels of symbolic links");
    }
    EXPECT_EQ(test::ReadFile(victim), "untouched");
    EXPECT_FALSE(FileExists(dir.File("would-be-created")));
}

}  // namespace
}  // namespace qv
