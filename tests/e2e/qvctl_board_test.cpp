// qvctl board, run as the built program against the board of a temporary home.
#include "platform/clock.h"
#include "platform/paths.h"
#include "shared/board_posts.h"
#include "shared/map_memory.h"
#include "support/process.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>

namespace qv {
namespace {

using Post = std::pair<std::string, std::string>;
using namespace std::chrono_literals;

class QvctlBoard : public ::testing::Test {
  protected:
    // Every call names the temporary home before the subcommand, so qvctl never touches the real
    // one.
    std::vector<std::string> Argv(const std::vector<std::string>& args) const {
        std::vector<std::string> argv = {test::BuiltProgram("src/tools/qvctl/qvctl"), "--home",
                                         m_home.Path()};
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }
    test::ProcessResult Qvctl(const std::vector<std::string>& args) const {
        return test::RunProcess(Argv(args));
    }
    // This test holding the board, as a running service would.
    TMapMemory& Held() {
        if (m_board.Handle().empty())
            m_board.SetHandle(PathsForHome(m_home.Path()).boardName);
        return m_board;
    }

    test::TempDir m_home;
    SystemClock m_clock;
    // Declared after m_clock, which it is built from, so the clock is constructed first.
    TMapMemory m_board{m_clock};
};

TEST_F(QvctlBoard, DumpShowsAFreshBoard) {
    auto dump = Qvctl({"board", "dump"});
    ASSERT_EQ(dump.exitCode, 0) << dump.err;
    // The stamp differs between runs, so only the text before it is compared.
    EXPECT_EQ(dump.out.rfind("busy: 0\nsize: 1024\ncount: 0\nstamp: ", 0), 0u) << dump.out;

    auto raw = Qvctl({"board", "dump", "--raw"});
    ASSERT_EQ(raw.exitCode, 0) << raw.err;
    ASSERT_EQ(raw.out.size(), 1024u);
    // A busy byte of 0, then 1024 as four little-endian bytes (00 04 00 00) and a zero count,
    // matching the text dump above.
    EXPECT_EQ(raw.out.substr(0, 9), std::string("\0\0\4\0\0\0\0\0\0", 9));
}

TEST_F(QvctlBoard, PostReachesTheHolderAsTheManagerWouldPostIt) {
    Held();
    // The C++ literal holds a backslash and r; qvctl turns that escape into a carriage return, as
    // the raw bytes below show.
    auto post = Qvctl({"board", "post", "UPS", "T\\r"});
    ASSERT_EQ(post.exitCode, 0) << post.err;

    auto raw = Qvctl({"board", "dump", "--raw"});
    ASSERT_EQ(raw.out.size(), 1024u);
    // The value "T\r\0" fills offsets 69 to 71 and the name "UPS\0" begins at 72, so one post adds
    // two entries and count becomes 2.
    EXPECT_EQ(raw.out.substr(69, 7), std::string("T\r\0UPS\0", 7));
    auto dump = Qvctl({"board", "dump"});
    EXPECT_NE(dump.out.find("count: 2\n"), std::string::npos) << dump.out;
    EXPECT_NE(dump.out.find("UPS offset=69 size=3 kind=0\n  text: T\\r\\0\n  hex:  54 0D 00\n"),
              std::string::npos)
        << dump.out;
    EXPECT_NE(
        dump.out.find("Command offset=72 size=4 kind=0\n  text: UPS\\0\n  hex:  55 50 53 00\n"),
        std::string::npos)
        << dump.out;

    EXPECT_TRUE(Held().Modified());
    // TakePost reads the command back as a name and value pair.
    EXPECT_EQ(TakePost(Held(), kCommandPointer), (Post{"UPS", "T\r"}));
}

TEST_F(QvctlBoard, TakeReadsAndDeletesTheDataPost) {
    ASSERT_TRUE(PublishData(Held(), "InfoUPS", " Maker\rModel\r1.0"));
    auto take = Qvctl({"board", "take"});
    EXPECT_EQ(take.exitCode, 0) << take.err;
    // take prints NAME=VALUE with carriage returns escaped and removes the post, leaving no names
    // on the board.
    EXPECT_EQ(take.out, "InfoUPS= Maker\\rModel\\r1.0\n");
    EXPECT_TRUE(Held().ParamNames().empty());

    auto none = Qvctl({"board", "take"});
    // Nothing to take gives exit 1 and no output.
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(none.out, "");
    // A command is not data.
    ASSERT_TRUE(PostCommand(Held(), "LoadSettings", "True"));
    EXPECT_EQ(Qvctl({"board", "take"}).exitCode, 1);
}

TEST_F(QvctlBoard, WatchPrintsEveryChangeUntilStopped) {
    std::string output = m_home.File("watch.out");
    test::BackgroundProcess watch(Argv({"board", "watch"}), output);
    // Polls the watch output for up to ten seconds.
    auto shows = [&](const std::string& text) {
        return test::WaitFor([&] { return test::ReadFile(output).find(text) != std::string::npos; },
                             10s);
    };
    ASSERT_TRUE(shows("count: 0\n")) << test::ReadFile(output);

    auto post = Qvctl({"board", "post", "AsServer", "True"});
    ASSERT_EQ(post.exitCode, 0) << post.err;
    EXPECT_TRUE(
        shows("AsServer offset=69 size=5 kind=0\n  text: True\\0\n  hex:  54 72 75 65 00\n"))
        << test::ReadFile(output);
    EXPECT_TRUE(shows("count: 2\n")) << test::ReadFile(output);

    // SIGTERM is how watch is stopped, and it must still exit with 0.
    watch.Signal(SIGTERM);
    EXPECT_EQ(watch.Wait(10s), 0);
}

// qvctl events tells a running service to reload the events file; without one it simply saves.
TEST_F(QvctlBoard, ChangedEventsReachARunningService) {
    auto set = Qvctl({"events", "set", "4", "Delay1=5"});
    ASSERT_EQ(set.exitCode, 0) << set.err;

    Held();
    // With a holder present, set also leaves a LoadEvents=True command on the board besides saving
    // the file.
    set = Qvctl({"events", "set", "4", "Delay1=6"});
    ASSERT_EQ(set.exitCode, 0) << set.err;
    EXPECT_EQ(TakePost(Held(), kCommandPointer), (Post{"LoadEvents", "True"}));
}

TEST_F(QvctlBoard, UsageErrors) {
    const std::vector<std::vector<std::string>> cases = {
        {"board"},
        {"board", "frob"},
        {"board", "dump", "--hex"},
        {"board", "dump", "--raw", "more"},
        {"board", "post", "UPS"},
        {"board", "post", "UPS", "T", "extra"},
        {"board", "take", "now"},
        {"board", "watch", "always"},
    };
    for (const auto& args : cases) {
        auto result = Qvctl(args);
        // The argument count is printed because all cases share one message.
        EXPECT_EQ(result.exitCode, 2) << args.size();
        EXPECT_EQ(result.err,
                  "usage: qvctl [--home DIR] board dump [--raw] | post NAME TEXT | take | watch\n");
    }
}

}  // namespace
}  // namespace qv
