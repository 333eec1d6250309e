/*
 * Checks the two writers that append time-stamped lines to the service log and to the history
 * files. Most tests run against a fake file layer whose contents, modes and failures a test sets
 * and reads back, and a fake clock that gives every line the same 19-character stamp. LogWriter is
 * tested in two forms. Its service form marks lines with "(s)" and reports failures to a recording
 * system log. Its manager form drops the marker, shows each message first and routes failures to a
 * message box. HistoryWriter takes its limit in kibibytes and its path from Configure or from a
 * callback asked at each line. The last two tests use the real disk layer, including links put in
 * place of the files.
 */
#include "notify/history_writer.h"
#include "notify/log_writer.h"
#include "platform/log_files.h"
#include "support/fake_clock.h"
#include "support/fake_log_files.h"
#include "support/recording_sinks.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <map>

namespace qv {
namespace {

class RecordingSystemLog final : public SystemLog {
  public:
    void Report(std::string_view line, bool error) override {
        // The "E " or "I " prefix records the severity, so one string comparison checks both
        // severity and text.
        reports.emplace_back(std::string(error ? "E " : "I ") + std::string(line));
    }
    std::vector<std::string> reports;
};

// The backup path is the log path with its extension replaced, as BackupPathOf produces.
constexpr const char* kLog = "/home/QVM.log";
constexpr const char* kBackup = "/home/QVM.bak";

class ServiceLogWriterTest : public ::testing::Test {
  protected:
    test::FakeLogFiles files;
    RecordingSystemLog systemLog;
    test::FakeClock clock;
    // Without options the writer takes its service behaviour: "(s)" marker, failures to the system
    // log, and information written only in debug mode.
    LogWriter log{files, systemLog, clock, [] { return std::string(kLog); }};
};

// Each CR and each LF in a message becomes one blank, so the only line break left is the CR LF the
// writer adds: "T\r" ends in "T ", and "two\r\nlines" gets two blanks.
TEST_F(ServiceLogWriterTest, WritesOneTimeStampedLinePerMessage) {
    log.SetDebug(true);
    log.Info("Command to UPS: T\r");
    log.Info("two\r\nlines");
    EXPECT_EQ(files.files[kLog],
              "05.03.2024 17:04:09\t(s)\tCommand to UPS: T \r\n"
              "05.03.2024 17:04:09\t(s)\ttwo  lines\r\n");
    // Information lines reach only the file; the system log stays empty.
    EXPECT_TRUE(systemLog.reports.empty());
}

// The desktop manager appends to the log too: a log the service creates is the group's to write.
TEST_F(ServiceLogWriterTest, CreatesTheLogForTheAdministratorsToWrite) {
    log.Error("first");
    // 0660 gives the owner and the group read and write access, and others none.
    EXPECT_EQ(files.modes[kLog], 0660u);
}

TEST_F(ServiceLogWriterTest, InformationNeedsDebugAndErrorsAlsoReachTheSystemLog) {
    // Debug is off in this fixture, so this Info call writes nothing.
    log.Info("hidden");
    log.Error("Error ServiceStart: boom");
    EXPECT_EQ(files.files[kLog], "05.03.2024 17:04:09\t(s)\tError ServiceStart: boom\r\n");
    // The system-log copy of an error is the file line without its CR LF, marked E.
    EXPECT_EQ(systemLog.reports,
              std::vector<std::string>{"E 05.03.2024 17:04:09\t(s)\tError ServiceStart: boom"});
}

TEST_F(ServiceLogWriterTest, RotatesOnlyPastOneMebibyte) {
    struct Case {
        size_t size;
        bool rotated;
    } cases[] = {{1048576, false}, {1048577, true}};
    for (const auto& c : cases) {
        files.files = {{kLog, std::string(c.size, 'x')}, {kBackup, "old backup"}};
        log.Error("next");
        // Only after a rotation does the backup exist with exactly the old log's size; otherwise
        // it still holds "old backup".
        EXPECT_EQ(files.files.count(kBackup) && files.files[kBackup].size() == c.size, c.rotated);
        EXPECT_EQ(
            files.files[kLog].size(),
            (c.rotated ? 0 : c.size) + std::string("05.03.2024 17:04:09\t(s)\tnext\r\n").size());
    }
}

// When the old backup can't be removed or the log can't be renamed, the log stays as it is, over
// the limit. The failure is reported first, and the line then goes to the system log instead of
// the file.
TEST_F(ServiceLogWriterTest, AFailedRotationSendsTheLineToTheSystemLogInstead) {
    struct Case {
        bool failRemove, failRename;
        const char* report;
    } cases[] = {
        {true, false, "E Не могу удалить \".Bak\" Log-файла"},
        {false, true, "E Не могу переименовать Log-файл в \".Bak\""},
    };
    for (const auto& c : cases) {
        std::string big(1048577, 'x');
        files.files = {{kLog, big}, {kBackup, "b"}};
        files.failRemove = c.failRemove;
        files.failRename = c.failRename;
        systemLog.reports.clear();
        // Debug is needed for Info to be written at all; the diverted copy keeps its "I" severity.
        log.SetDebug(true);
        log.Info("kept");
        EXPECT_EQ(files.files[kLog], big);  // unchanged, over the limit
        EXPECT_EQ(systemLog.reports,
                  (std::vector<std::string>{c.report, "I 05.03.2024 17:04:09\t(s)\tkept"}));
    }
}

// CannotOpen and ShortWrite give one report naming the path, and Failed adds a second report with
// the error text behind a prefix.
TEST_F(ServiceLogWriterTest, WriteFailuresAreReportedWithThePath) {
    struct Case {
        LogFiles::Outcome outcome;
        std::vector<std::string> reports;
    } cases[] = {
        {LogFiles::Outcome::CannotOpen, {"E Не могу открыть на запись файл: /home/QVM.log"}},
        {LogFiles::Outcome::ShortWrite, {"E Ошибка записи в файл: /home/QVM.log"}},
        {LogFiles::Outcome::Failed,
         {"E Ошибка записи в файл: /home/QVM.log", "E (478) No space left on device"}},
    };
    for (const auto& c : cases) {
        files.appendOutcome = c.outcome;
        systemLog.reports.clear();
        log.Error("lost");
        auto expected = c.reports;
        // The last report is the ordinary system-log copy that every error gets, whether or not
        // the file was written.
        expected.push_back("E 05.03.2024 17:04:09\t(s)\tlost");
        EXPECT_EQ(systemLog.reports, expected);
    }
}

// The manager's log: no "(s)" marker, every message shown to it first, and failures in its
// message box with its own texts instead of the system log.
class ManagerLogWriterTest : public ::testing::Test {
  protected:
    // Debug is on in every manager test, so Info lines are written too.
    ManagerLogWriterTest() { log.SetDebug(true); }

    LogWriterOptions Options() {
        LogWriterOptions options;
        options.serviceMarker = false;
        options.failureBox = [this](std::string_view failure) { boxes.emplace_back(failure); };
        // This records each message as passed, plus the log's size at that moment, which shows the
        // call comes before the line is appended.
        options.beforeWrite = [this](std::string_view message) {
            seen.push_back(std::string(message) + " with the log at " +
                           std::to_string(files.files[kLog].size()));
        };
        return options;
    }

    test::FakeLogFiles files;
    RecordingSystemLog systemLog;
    test::FakeClock clock;
    std::vector<std::string> boxes;
    std::vector<std::string> seen;
    // The manager form uses Options(): no marker, failures to `boxes`, and each message to `seen`
    // before writing.
    LogWriter log{files, systemLog, clock, [] { return std::string(kLog); }, Options()};
};

TEST_F(ManagerLogWriterTest, WritesLinesWithoutTheMarkerAfterShowingEachMessage) {
    log.Error("first\r\nerror");
    log.Info("then information");
    EXPECT_EQ(files.files[kLog],
              "05.03.2024 17:04:09\tfirst  error\r\n05.03.2024 17:04:09\tthen information\r\n");
    // The messages reach beforeWrite raw, with their line breaks. The first sees an empty log. The
    // second sees 34 bytes: the 19-character stamp, a tab, "first  error" (12 characters) and CR
    // LF.
    EXPECT_EQ(seen, (std::vector<std::string>{"first\r\nerror with the log at 0",
                                              "then information with the log at 34"}));
    EXPECT_TRUE(systemLog.reports.empty());
    EXPECT_TRUE(boxes.empty());
}

// Each failure yields exactly one box text and nothing in the system log, and the line is not
// written. Failed gives a single text with its prefix, where the service gave two reports.
TEST_F(ManagerLogWriterTest, FailuresGoToTheBoxWithTheManagersTextsAndTheLineIsLost) {
    struct Case {
        bool failRemove, failRename;
        LogFiles::Outcome outcome;
        const char* box;
    } cases[] = {
        {true, false, LogFiles::Outcome::Written, "Can Not delete \".Bak\" Log-файла"},
        {false, true, LogFiles::Outcome::Written, "Не могу переименовать Log-файл в \".Bak\""},
        {false, false, LogFiles::Outcome::CannotOpen, "Can Not open file for write: /home/QVM.log"},
        {false, false, LogFiles::Outcome::ShortWrite, "Write Error in File: /home/QVM.log"},
        {false, false, LogFiles::Outcome::Failed, "(3409) No space left on device"},
    };
    for (const auto& c : cases) {
        const bool rotating = c.failRemove || c.failRename;
        // The rotation cases start over the limit so that a rotation is attempted. The others
        // start empty, so an unwritten line leaves the log empty.
        std::string before = rotating ? std::string(1048577, 'x') : "";
        files.files = {{kLog, before}, {kBackup, "b"}};
        files.failRemove = c.failRemove;
        files.failRename = c.failRename;
        files.appendOutcome = c.outcome;
        boxes.clear();
        log.Error("lost");
        EXPECT_EQ(boxes, std::vector<std::string>{c.box}) << c.box;
        EXPECT_EQ(files.files[kLog], before) << c.box;
    }
    EXPECT_TRUE(systemLog.reports.empty());
}

TEST(BackupPath, ReplacesTheExtension) {
    // The extension after the last dot of the file name is replaced. A name without one gets
    // ".bak" appended, and a dot in a directory name does not count.
    EXPECT_EQ(BackupPathOf("/a/QVM.log"), "/a/QVM.bak");
    EXPECT_EQ(BackupPathOf("/a/Data.txt"), "/a/Data.bak");
    EXPECT_EQ(BackupPathOf("/a.d/history"), "/a.d/history.bak");
}

class HistoryWriterTest : public ::testing::Test {
  protected:
    test::FakeLogFiles files;
    test::RecordingLog log;
    test::FakeClock clock;
    // Default options: the file is created with mode 0660 and failures go to `log` as errors.
    HistoryWriter writer{files, log, clock};  // the events history of the service
};

TEST_F(HistoryWriterTest, CreatesItsFileWithItsMode) {
    HistoryWriterOptions dataOptions;
    dataOptions.mode = 0640;
    // options.mode sets the creation mode of this writer's file, while the fixture's default
    // writer uses 0660.
    HistoryWriter data{files, log, clock, dataOptions};
    data.Configure("/h/Data.txt", 0);
    writer.Configure("/h/Events.txt", 0);
    data.Save("x");
    writer.Save("x");
    EXPECT_EQ(files.modes,
              (std::map<std::string, mode_t>{{"/h/Data.txt", 0640}, {"/h/Events.txt", 0660}}));
}

TEST_F(HistoryWriterTest, WritesLinesUnchangedAndRotatesPastTheLimit) {
    // A limit of 10 means 10240 bytes. A file of exactly that size is kept, the first Save makes
    // it larger, and the next Save moves it to Events.bak before writing.
    writer.Configure("/h/Events.txt", 10);
    files.files["/h/Events.txt"] = std::string(10240, 'x');
    writer.Save("Utility Fail(Immediate)");
    EXPECT_FALSE(files.files.count("/h/Events.bak"));
    writer.Save("a\rb");
    EXPECT_EQ(files.files["/h/Events.bak"].size(),
              10240u + std::string("05.03.2024 17:04:09\tUtility Fail(Immediate)\r\n").size());
    // History lines keep their text raw: the CR inside "a\rb" stays, unlike in the service log.
    EXPECT_EQ(files.files["/h/Events.txt"], "05.03.2024 17:04:09\ta\rb\r\n");
}

TEST_F(HistoryWriterTest, ALimitOfZeroNeverRotates) {
    // A zero limit turns rotation off whatever the file's size.
    writer.Configure("/h/Events.txt", 0);
    files.files["/h/Events.txt"] = std::string(50000000, 'x');
    writer.Save("x");
    EXPECT_FALSE(files.files.count("/h/Events.bak"));
}

TEST_F(HistoryWriterTest, FailuresAreLoggedAsErrors) {
    // A limit of 1 is 1024 bytes, so the 2000-byte file triggers a rotation attempt at each Save
    // while it exists.
    writer.Configure("/h/Data.txt", 1);
    files.files = {{"/h/Data.txt", std::string(2000, 'x')}, {"/h/Data.bak", "b"}};
    files.failRemove = true;
    writer.Save("x");
    files.failRemove = false;
    files.failRename = true;
    writer.Save("x");
    files.failRename = false;
    // Without the file no rotation is attempted, so the following Saves exercise only the append
    // outcomes.
    files.files.erase("/h/Data.txt");
    for (auto outcome : {LogFiles::Outcome::CannotOpen, LogFiles::Outcome::ShortWrite,
                         LogFiles::Outcome::Failed}) {
        files.appendOutcome = outcome;
        writer.Save("x");
    }
    // Failed is reported with the default "Error SaveEventsHistory: " prefix before the error
    // text.
    EXPECT_EQ(log.errors, (std::vector<std::string>{
                              "Can Not delete \".Bak\" Data History",
                              "Can Not rename \".Bak\" Data History",
                              "Can Not open file for write: /h/Data.txt",
                              "Write Error in File: /h/Data.txt",
                              "Error SaveEventsHistory: No space left on device",
                          }));
}

// The manager's events history: its own error prefix, and the file of its history page as it
// stands at each line.
TEST_F(HistoryWriterTest, TheManagersHistoryAsksForItsFileAtEachLine) {
    HistoryFile file{"/h/Events.txt", 0};
    HistoryWriterOptions options;
    options.writeErrorPrefix = "(1709) ";
    // The callback is asked at each Save for both path and limit. After the switch, Other.txt with
    // 1025 bytes over a 1 KiB limit is rotated, and Events.txt is not touched again.
    options.file = [&] { return file; };
    HistoryWriter manager{files, log, clock, options};
    manager.Save("one");
    file = {"/h/Other.txt", 1};
    files.files["/h/Other.txt"] = std::string(1025, 'x');
    manager.Save("two");
    EXPECT_EQ(files.files["/h/Events.txt"], "05.03.2024 17:04:09\tone\r\n");
    EXPECT_EQ(files.files["/h/Other.txt"], "05.03.2024 17:04:09\ttwo\r\n");
    EXPECT_EQ(files.files["/h/Other.bak"].size(), 1025u);

    files.appendOutcome = LogFiles::Outcome::Failed;
    manager.Save("three");
    // writeErrorPrefix replaces the default prefix in front of the error text.
    EXPECT_EQ(log.errors, std::vector<std::string>{"(1709) No space left on device"});
}

// Real files in a temporary directory: a log one byte over 1 MiB is rotated on disk.
TEST(DiskLogFiles, AppendsAndRotatesOnDisk) {
    test::TempDir dir;
    DiskLogFiles files;
    RecordingSystemLog systemLog;
    test::FakeClock clock;
    std::string path = dir.File("QVM.log");
    test::WriteFile(path, std::string(1048577, 'x'));
    LogWriter log{files, systemLog, clock, [&] { return path; }};
    log.Error("fresh");
    EXPECT_EQ(test::ReadFile(path), "05.03.2024 17:04:09\t(s)\tfresh\r\n");
    EXPECT_EQ(test::ReadFile(dir.File("QVM.bak")).size(), 1048577u);
    LogWriter unwritable{files, systemLog, clock, [&] { return dir.File("missing/QVM.log"); }};
    unwritable.Error("x");
    // Index 1, because index 0 is the copy of "fresh". rfind with position 0 checks that the
    // report starts with the cannot-open text for a path whose directory is missing.
    EXPECT_EQ(systemLog.reports.at(1).rfind("E Не могу открыть на запись файл: ", 0), 0u);
}

// Someone who may write in the log directory replaces the log and the histories by links to a
// file of their choice: the service, root, must not append to it.
TEST(DiskLogFiles, LinksInPlaceOfTheLogAndTheHistoriesAreNotWrittenThrough) {
    // Each of the three names is a symbolic link to `victim`. Opening through a link is refused
    // and reported as a failure to open, and the victim's content must stay as written.
    test::TempDir dir;
    const std::string victim = dir.File("victim");
    test::WriteFile(victim, "untouched\n");
    for (const char* name : {"QVM.log", "Events.txt", "Data.txt"})
        ASSERT_EQ(::symlink(victim.c_str(), dir.File(name).c_str()), 0) << name;
    DiskLogFiles files;
    RecordingSystemLog systemLog;
    test::RecordingLog historyLog;
    test::FakeClock clock;
    LogWriter log{files, systemLog, clock, [&] { return dir.File("QVM.log"); }};
    log.Error("forged");
    // The cannot-open report comes first, ahead of the error's own system-log copy.
    EXPECT_EQ(systemLog.reports.at(0), "E Не могу открыть на запись файл: " + dir.File("QVM.log"));
    for (const char* name : {"Events.txt", "Data.txt"}) {
        HistoryWriter history{files, historyLog, clock};
        history.Configure(dir.File(name), 0);
        history.Save("forged");
    }
    EXPECT_EQ(historyLog.errors,
              (std::vector<std::string>{"Can Not open file for write: " + dir.File("Events.txt"),
                                        "Can Not open file for write: " + dir.File("Data.txt")}));
    EXPECT_EQ(test::ReadFile(victim), "untouched\n");
}

}  // namespace
}  // namespace qv
