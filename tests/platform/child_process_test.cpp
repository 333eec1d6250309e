/*
 * Runs real programs through ChildProcess and checks how their output is piped, inherited or
 * discarded, how waits time out or get interrupted, and how a running program is stopped and
 * reaped. Each test checks Started before anything else, then reads output, waits or stops, and
 * reads End for the exit code or signal.
 */
#include "platform/child_process.h"

#include "support/temp_dir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace qv {
namespace {

using namespace std::chrono_literals;

std::string ReadAll(ChildProcess& child) {
    std::string output;
    // Both Idle and Data keep the loop reading into the same string; only End stops it.
    while (child.ReadOutput(output, 10s) != ReadStatus::End) {
    }
    return output;
}

TEST(ChildProcess, PipesOutputAndErrorTogetherFromTheWorkingDirectory) {
    test::TempDir dir;
    // pwd in the child prints the resolved directory, so the expected text uses the realpath of
    // the temporary directory.
    char real[PATH_MAX];
    ASSERT_NE(::realpath(dir.Path().c_str(), real), nullptr);
    ChildProcess child({"sh", "-c", "pwd; echo problem >&2; printf 'no end'"},
                       {ChildOutput::Pipe, dir.Path(), true});
    ASSERT_TRUE(child.Started()) << child.Error();
    // The error line sits between the other two, so both streams reach one pipe in order, and the
    // unterminated last text still arrives.
    EXPECT_EQ(ReadAll(child), std::string(real) + "\nproblem\nno end");
    EXPECT_EQ(child.Wait(10s), WaitStatus::Ended);
    EXPECT_EQ(child.End().exitCode, 0);
}

TEST(ChildProcess, ReadsNothingYetFromAQuietProgram) {
    ChildProcess child({"sleep", "1000"}, {ChildOutput::Pipe});
    ASSERT_TRUE(child.Started()) << child.Error();
    std::string output;
    // A sleeping child writes nothing, so a 20 ms read returns Idle and leaves the buffer
    // untouched.
    EXPECT_EQ(child.ReadOutput(output, 20ms), ReadStatus::Idle);
    EXPECT_EQ(output, "");
}

TEST(ChildProcess, WaitTimesOutInterruptsAndStops) {
    ChildProcess child({"sleep", "1000"});
    ASSERT_TRUE(child.Started()) << child.Error();
    EXPECT_EQ(child.Wait(20ms), WaitStatus::TimedOut);
    // Interrupt comes from another thread 50 ms in, while Wait with no time limit is blocking.
    std::thread interrupter([&] {
        std::this_thread::sleep_for(50ms);
        child.Interrupt();
    });
    EXPECT_EQ(child.Wait(kNoTimeLimit), WaitStatus::Interrupted);
    interrupter.join();
    // Once interrupted, later waits return at once too.
    EXPECT_EQ(child.Wait(kNoTimeLimit), WaitStatus::Interrupted);
    // The signal is SIGTERM, and kill with signal 0 failing with ESRCH shows the child was reaped,
    // not left as a zombie.
    child.Stop(kStopGrace);
    EXPECT_EQ(child.End().signal, SIGTERM);
    EXPECT_EQ(child.Wait(kNoTimeLimit), WaitStatus::Ended);
    EXPECT_TRUE(::kill(child.Pid(), 0) != 0 && errno == ESRCH);
}

TEST(ChildProcess, StopsAProgramThatLeftItsProcessGroup) {
    // It joins the test's own group, so signalling its original group reaches nobody.
    ChildProcess child({"python3", "-c",
                        "import os, sys, time\n"
                        "os.setpgid(0, int(sys.argv[1]))\n"
                        "print('moved', flush=True)\n"
                        "time.sleep(1000)\n",
                        std::to_string(::getpgrp())},
                       {ChildOutput::Pipe});
    if (!child.Started())
        GTEST_SKIP() << "no python3: " << child.Error();
    std::string output;
    // Reading up to the first newline makes sure the group has changed before the stop.
    while (output.find('\n') == std::string::npos &&
           child.ReadOutput(output, 10s) == ReadStatus::Data) {
    }
    ASSERT_EQ(output, "moved\n");
    // With zero grace it still dies of SIGTERM, so the signal reaches the process itself, not only
    // its former group.
    child.Stop(0ms);
    EXPECT_EQ(child.End().signal, SIGTERM);
}

TEST(ChildProcess, DyingKillsAndReapsARunningProgram) {
    int pid;
    {
        ChildProcess child({"sleep", "1000"});
        ASSERT_TRUE(child.Started()) << child.Error();
        pid = child.Pid();
    }
    // Destroying the ChildProcess at the block's end killed and reaped sleep.
    EXPECT_TRUE(::kill(pid, 0) != 0 && errno == ESRCH);
}

TEST(ChildProcess, WritesToTheCallersOutputOrToNothing) {
    test::TempDir dir;
    std::string file = dir.File("out");
    // The test's own standard output is this file while the programs run.
    int saved = ::dup(1);
    int target = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(saved, 0);
    ASSERT_GE(target, 0);
    ::fflush(stdout);
    ::dup2(target, 1);
    for (auto output : {ChildOutput::Inherit, ChildOutput::Null}) {
        const char* text = output == ChildOutput::Inherit ? "inherited" : "discarded";
        ChildProcess child({"sh", "-c", std::string("echo ") + text + "; echo " + text + " >&2"},
                           {output});
        if (child.Started())
            child.Wait(10s);
    }
    ::dup2(saved, 1);
    ::close(saved);
    ::close(target);
    // The Null child wrote nothing, and the inherited child's error line went to the test's
    // standard error, not the file.
    EXPECT_EQ(test::ReadFile(file), "inherited\n");
}

}  // namespace
}  // namespace qv
