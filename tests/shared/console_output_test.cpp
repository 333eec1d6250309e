/*
 * Runs shell scripts and command lines through RunConsoleOutput and RunConsoleOutputWithin and
 * checks the collected text and the ok flag they return. Each test owns a temporary directory for
 * its scripts and an atomic closing flag that the run watches while the program works. Passing the
 * time limit or raising the flag must stop the program, append the matching tail to what it wrote
 * and report failure. Scripts write their own pid into a file beside them, so a test can confirm
 * afterwards that the stopped process no longer exists.
 */
#include "shared/console_output.h"

#include "support/process.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace qv {
namespace {

using namespace std::chrono_literals;

// Both tails begin with CR LF, so they start a new line after the collected output; the stop tests
// match them at the very end of the text.
const std::string kTimeoutTail = "\r\nПроцесс архивации остановлен по таймауту!";
const std::string kClosingTail = "\r\nПроцесс архивации остановлен по требованию пользователя!";

class ConsoleOutputTest : public ::testing::Test {
  protected:
    // Whether the program whose pid the script wrote to `file` has gone.
    static bool Gone(const std::string& file) {
        std::string pid = test::ReadFile(file);
        // An empty or not yet written file counts as not gone, which also keeps std::stoi from
        // throwing; signal 0 only probes, and ESRCH means no process with that pid remains.
        return !pid.empty() && ::kill(std::stoi(pid), 0) != 0 && errno == ESRCH;
    }

    test::TempDir m_dir;
    // Handed by reference to the run under test, which reads it while waiting; tests set it
    // beforehand or from a second thread.
    std::atomic<bool> m_closing{false};
};

TEST_F(ConsoleOutputTest, CollectsOutputAndErrorsInTheOrderWritten) {
    auto script = m_dir.Script("report.sh",
                               "echo \"args: $1|$2\"\n"
                               "echo 'Ошибка: нет файла' >&2\n"
                               "pwd\n"
                               "printf 'last line without end'\n"
                               "exit 3");
    // The script's pwd prints the directory with its links resolved, so the expected text uses
    // realpath of the temporary directory.
    char real[PATH_MAX];
    ASSERT_NE(::realpath(m_dir.Path().c_str(), real), nullptr);
    // The quoted pair reaches the script as the single argument $1, and the script runs inside
    // m_dir.
    auto result = RunConsoleOutput(script + " \"two words\" 'x'", m_dir.Path(), 1, m_closing);
    // A nonzero exit status, 3 here, still counts as ok; standard error lines are interleaved with
    // standard output in the order written.
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.text, "args: two words|x\nОшибка: нет файла\n" + std::string(real) +
                               "\nlast line without end");
    // No limit (0 minutes), no working directory: the caller's.
    result = RunConsoleOutput("sh -c 'echo fine'", {}, 0, m_closing);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.text, "fine\n");
}

TEST_F(ConsoleOutputTest, NamesACommandLineThatCannotRun) {
    for (std::string line : {m_dir.File("missing") + " -x", std::string("  "),
                             std::string("qv-no-such-program-anywhere")}) {
        auto result = RunConsoleOutput(line, {}, 0, m_closing);
        EXPECT_FALSE(result.ok) << line;
        // The message repeats the command line exactly as given, blanks included, after the fixed
        // prefix.
        EXPECT_EQ(result.text, "Не возможно выполнить командную строку: " + line);
    }
    // A working directory that does not exist fails with the same message as a program that cannot
    // start.
    auto result = RunConsoleOutput("sh -c true", m_dir.File("no-such-directory"), 0, m_closing);
    EXPECT_EQ(result.text, "Не возможно выполнить командную строку: sh -c true");
}

// A program that keeps writing, one that keeps quiet and one that closed its output: each
// still runs when the limit passes or the manager closes.
struct StopCase {
    const char* name;
    const char* body;
    // When true a helper thread raises the closing flag during the run; when false only the time
    // limit stops the program.
    bool closing;
    const char* output;  // what it wrote before
};

// Lets gtest print a parameter by its case name in failure messages.
void PrintTo(const StopCase& c, std::ostream* out) {
    *out << c.name;
}

class ConsoleOutputStopTest : public ConsoleOutputTest,
                              public ::testing::WithParamInterface<StopCase> {};

TEST_P(ConsoleOutputStopTest, StopsTheProgramAndFailsWithTheOutputAndTheReason) {
    const auto& c = GetParam();
    // $0 is the script's path, so the pid lands in script + ".pid"; scripts that exec keep that
    // same pid for the sleep they become.
    auto script = m_dir.Script("run.sh", std::string("echo $$ > \"$0.pid\"\n") + c.body);
    std::thread closer;
    if (c.closing) {
        closer = std::thread([&] {
            // The flag is raised only after the pid file appears, so it hits a running program,
            // and 300 ms later still, leaving time for at least one line of output.
            test::WaitFor([&] { return !test::ReadFile(script + ".pid").empty(); }, 10s);
            std::this_thread::sleep_for(300ms);
            m_closing = true;
        });
    }
    // For closing cases the ten-minute limit lies far beyond the 300 ms delay, so only the flag
    // can stop them; limit cases get 500 ms.
    auto result =
        RunConsoleOutputWithin(script, m_dir.Path(), c.closing ? 10min : 500ms, m_closing);
    if (closer.joinable())
        closer.join();
    EXPECT_FALSE(result.ok);
    const std::string& tail = c.closing ? kClosingTail : kTimeoutTail;
    ASSERT_GE(result.text.size(), tail.size()) << result.text;
    EXPECT_EQ(result.text.substr(result.text.size() - tail.size()), tail);
    // Only a prefix is required, because a writing program may add more lines before it is
    // stopped.
    EXPECT_EQ(result.text.substr(0, std::strlen(c.output)), c.output);
    EXPECT_TRUE(Gone(script + ".pid"));
}

// At one tick per 0.05 s, 500 ms leaves room for the two ticks expected and 300 ms for one; the
// case that ignores TERM must still end up gone, so the run has to stop it even though SIGTERM
// alone does nothing.
const StopCase kStopCases[] = {
    {"WritingAtTheLimit", "while :; do echo tick; sleep 0.05; done", false, "tick\ntick\n"},
    {"QuietAtTheLimit", "echo started\nexec sleep 1000", false, "started\n"},
    {"OutputClosedAtTheLimit", "echo bye\nexec >/dev/null 2>&1\nexec sleep 1000", false, "bye\n"},
    {"IgnoringTermAtTheLimit", "trap '' TERM\necho stubborn\nwhile :; do sleep 1; done", false,
     "stubborn\n"},
    {"WritingWhenClosing", "while :; do echo tick; sleep 0.05; done", true, "tick\n"},
    {"QuietWhenClosing", "echo started\nexec sleep 1000", true, "started\n"},
};

// The generator turns each case name into the test name's suffix, so the names must stay letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Programs, ConsoleOutputStopTest, ::testing::ValuesIn(kStopCases),
                         [](const ::testing::TestParamInfo<StopCase>& param) {
                             return std::string(param.param.name);
                         });

TEST_F(ConsoleOutputTest, ClosingBeforeTheStartStopsAtOnce) {
    // With the flag set before the start, the text is exactly the closing tail with nothing in
    // front of it.
    m_closing = true;
    auto result = RunConsoleOutput("sleep 1000", m_dir.Path(), 0, m_closing);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.text, kClosingTail);
}

}  // namespace
}  // namespace qv
