/*
 * Runs real programs through ProcessRunner and checks what it reports: arguments passed as given,
 * exit codes and signals, start errors returned at once, the descriptors and process group a child
 * gets, a time limit that stops a whole group, and destruction that kills without a report. The
 * fixture builds the runner on a FakeScheduler, and end reports are posted there. The tests
 * therefore pump RunPosts until the recorded ProcessEnd appears. Scripts write what they observe
 * into files beside themselves, and the test reads those files after the end.
 */
#include "platform/process_runner.h"

#include "support/fake_scheduler.h"
#include "support/process.h"
#include "support/temp_dir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <optional>

namespace qv {
namespace {

using namespace std::chrono_literals;

// True when `pid` no longer runs: gone, or a zombie that only waits for its (new) parent.
bool Finished(pid_t pid) {
    // Signal 0 only probes whether the process exists. ESRCH means it is gone; otherwise the stat
    // file is read to spot a zombie.
    if (::kill(pid, 0) != 0 && errno == ESRCH)
        return true;
    std::string stat = test::ReadFile("/proc/" + std::to_string(pid) + "/stat");
    // The state letter follows the closing parenthesis of the command name and a space. rfind is
    // used because the name itself may contain ')'. For example, "123 (sh) Z 1 ..." gives 'Z' at
    // close + 2.
    auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() &&
           (stat[close + 2] == 'Z' || stat[close + 2] == 'X');
}

// Waits up to 10 seconds until the file ends in a newline, so a number still being written is not
// parsed. Returns -1 when the file stayed empty.
pid_t PidIn(const std::string& file) {
    std::string text;
    test::WaitFor(
        [&] {
            text = test::ReadFile(file);
            return !text.empty() && text.back() == '\n';
        },
        10s);
    return text.empty() ? -1 : std::stoi(text);
}

class ProcessRunnerTest : public ::testing::Test {
  protected:
    // Each returned callback stores the end report in m_end and overwrites any earlier one.
    ProcessRunner::Done Record() {
        return [this](const ProcessEnd& end) { m_end = end; };
    }
    // Runs the posted callbacks until the end of the program has been reported.
    bool AwaitEnd() {
        return test::WaitFor(
            [this] {
                m_scheduler.RunPosts();
                return m_end.has_value();
            },
            20s);
    }

    test::TempDir m_dir;
    test::FakeScheduler m_scheduler;
    // Held by pointer so that a test can destroy the runner early. As a later member it is also
    // destroyed before the scheduler and the directory.
    std::unique_ptr<ProcessRunner> m_runner = std::make_unique<ProcessRunner>(m_scheduler);
    std::optional<ProcessEnd> m_end;
};

TEST_F(ProcessRunnerTest, PassesTheArgumentsAsTheyAre) {
    auto script =
        m_dir.Script("args.sh", "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$0.out\"");
    // The empty string, the dollar word, the star and the quote characters would each come out
    // changed if they went through a shell. The expected output keeps them verbatim.
    std::vector<std::string> argv = {script, "one", "two words", "", "$HOME", "*", "a\"b'c"};
    ASSERT_EQ(m_runner->Run(argv, 0ms, Record()), "");
    ASSERT_TRUE(AwaitEnd());
    EXPECT_TRUE(m_end->Succeeded());
    EXPECT_EQ(test::ReadFile(script + ".out"), "[one]\n[two words]\n[]\n[$HOME]\n[*]\n[a\"b'c]\n");
}

TEST_F(ProcessRunnerTest, ReportsHowTheProgramEnded) {
    struct Case {
        const char* body;
        std::chrono::milliseconds limit;
        int exitCode;
        int signal;
        const char* text;
    } cases[] = {
        {"exit 0", 0ms, 0, 0, "exit status 0"},
        {"exit 3", 60s, 3, 0, "exit status 3"},
        {"exit 255", 0ms, 255, 0, "exit status 255"},
        {"kill -9 $$", 0ms, -1, SIGKILL, "killed by signal 9"},
    };
    for (const auto& c : cases) {
        // Cleared so that AwaitEnd waits for this case's report and does not see the previous one.
        m_end.reset();
        // A bare name is looked up in PATH.
        ASSERT_EQ(m_runner->Run({"sh", "-c", c.body}, c.limit, Record()), "") << c.body;
        ASSERT_TRUE(AwaitEnd()) << c.body;
        EXPECT_EQ(m_end->exitCode, c.exitCode) << c.body;
        EXPECT_EQ(m_end->signal, c.signal) << c.body;
        EXPECT_FALSE(m_end->timedOut) << c.body;
        EXPECT_EQ(m_end->Succeeded(), c.exitCode == 0) << c.body;
        EXPECT_EQ(m_end->Describe(), c.text) << c.body;
    }
}

TEST_F(ProcessRunnerTest, ReportsWhyAProgramCannotStart) {
    test::WriteFile(m_dir.File("plain.txt"), "#!/bin/sh\n");
    ::chmod(m_dir.File("plain.txt").c_str(), 0644);
    struct Case {
        std::vector<std::string> argv;
        const char* error;
    } cases[] = {
        {{m_dir.File("missing")}, "No such file or directory"},
        {{"qv-no-such-program-anywhere", "x"}, "No such file or directory"},
        {{m_dir.File("plain.txt")}, "Permission denied"},
        {{}, "No such file or directory"},
        {{""}, "No such file or directory"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(m_runner->Run(c.argv, 0ms, Record()), c.error);
    }
    // Start failures come back only as the return value of Run. Pumping the posts afterwards shows
    // that no end report was queued for any of them.
    m_scheduler.RunPosts();
    EXPECT_FALSE(m_end.has_value());
}

TEST_F(ProcessRunnerTest, ReportsAMissingWorkingDirectory) {
    ChildOptions options;
    options.workingDirectory = m_dir.File("nowhere");
    EXPECT_EQ(m_runner->Run({"sh", "-c", "exit 0"}, 0ms, Record(), options),
              "No such file or directory");
}

TEST_F(ProcessRunnerTest, GivesTheProgramNullInputOutputAndNoInheritedDescriptor) {
    // A descriptor opened elsewhere in the process without close-on-exec.
    int stray = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(stray, 0);
    // Descriptor 50 sits well above the usual ones. The script's check of /proc/$$/fd/50 finds it
    // only if the runner let it through to the child.
    ASSERT_EQ(::dup2(stray, 50), 50);
    ::close(stray);
    auto script =
        m_dir.Script("env.sh",
                     "out=\"$0.out\"\n"
                     "if read line; then echo input > \"$out\"; else echo eof > \"$out\"; fi\n"
                     "[ -e /proc/$$/fd/50 ] && echo leaked >> \"$out\"\n"
                     "fds=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2)\n"
                     "echo \"$fds\" >> \"$out\"\n"
                     "echo $$ $(cut -d' ' -f5 /proc/$$/stat) >> \"$out\"\n"
                     "echo noise; echo noise >&2");
    ASSERT_EQ(m_runner->Run({script}, 0ms, Record()), "");
    ASSERT_TRUE(AwaitEnd());
    ::close(50);
    std::string out = test::ReadFile(script + ".out");
    // Everything up to the last line. The rfind starts before the final newline, so it finds the
    // newline that ends the line before. For "eof\n...\n/dev/null\n123 123\n" it cuts just before
    // "123 123\n".
    auto lines = out.substr(0, out.rfind('\n', out.size() - 2) + 1);
    EXPECT_EQ(lines, "eof\n/dev/null\n/dev/null\n/dev/null\n");
    // The last line: its pid and its process group are the same, a group of its own.
    std::string last = out.substr(lines.size());
    auto blank = last.find(' ');
    ASSERT_NE(blank, std::string::npos) << out;
    // Field 5 of /proc/<pid>/stat is the process group. Equal halves in "pid pgid" mean the script
    // leads a group of its own.
    EXPECT_EQ(last.substr(0, blank) + "\n", last.substr(blank + 1)) << out;
}

// A program that never ends, with a child of its own; with or without ignoring SIGTERM.
class ProcessRunnerLimitTest : public ProcessRunnerTest,
                               public ::testing::WithParamInterface<bool> {};

TEST_P(ProcessRunnerLimitTest, StopsTheProgramAndWhatItStartedAtTheLimit) {
    // True makes the script ignore SIGTERM, so only a SIGKILL can end it.
    bool ignoresTerm = GetParam();
    auto script = m_dir.Script("forever.sh", std::string(ignoresTerm ? "trap '' TERM\n" : "") +
                                                 "sleep 1000 &\n"
                                                 "echo $! > \"$0.child\"\n"
                                                 "echo $$ > \"$0.leader\"\n"
                                                 "while :; do wait; done");
    // A one-second limit. The background sleep puts a second process into the script's group,
    // which the limit must also stop.
    ASSERT_EQ(m_runner->Run({script}, 1s, Record()), "");
    pid_t leader = PidIn(script + ".leader");
    pid_t child = PidIn(script + ".child");
    ASSERT_GT(leader, 0);
    ASSERT_GT(child, 0);
    ASSERT_TRUE(AwaitEnd());
    EXPECT_TRUE(m_end->timedOut);
    EXPECT_FALSE(m_end->Succeeded());
    EXPECT_EQ(m_end->Describe(), "killed after the time limit");
    // A script that ignores TERM is only stopped by the later SIGKILL, and that is the signal
    // reported.
    EXPECT_EQ(m_end->signal, ignoresTerm ? SIGKILL : SIGTERM);
    // The leader was our child and is reaped, not a zombie.
    EXPECT_TRUE(::kill(leader, 0) != 0 && errno == ESRCH);
    // The sleep's parent is the script, not this process. It may therefore linger as a zombie
    // until reaped elsewhere, which Finished accepts.
    EXPECT_TRUE(test::WaitFor([&] { return Finished(child); }, 10s));
}

std::string TermHandlingName(const ::testing::TestParamInfo<bool>& param) {
    return param.param ? "IgnoresTerm" : "Plain";
}

// ::testing::Bool() runs the suite with false and true, named Plain and IgnoresTerm by
// TermHandlingName.
INSTANTIATE_TEST_SUITE_P(TermHandling, ProcessRunnerLimitTest, ::testing::Bool(), TermHandlingName);

TEST_F(ProcessRunnerTest, DestroyingTheRunnerStopsAndReapsItsProgramsSilently) {
    auto script = m_dir.Script("forever.sh", "echo $$ > \"$0.leader\"\nexec sleep 1000");
    ASSERT_EQ(m_runner->Run({script}, 0ms, Record()), "");
    pid_t leader = PidIn(script + ".leader");
    ASSERT_GT(leader, 0);
    // Destruction must kill and reap the leader before returning. The probe right after it finds
    // no process at all, not even a zombie.
    m_runner.reset();
    EXPECT_TRUE(::kill(leader, 0) != 0 && errno == ESRCH);
    // Pumping the posts afterwards shows that no end report was queued for the program killed this
    // way.
    m_scheduler.RunPosts();
    EXPECT_FALSE(m_end.has_value());
}

}  // namespace
}  // namespace qv
