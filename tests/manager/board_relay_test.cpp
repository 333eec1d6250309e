/*
 * Tests the manager's relay over its own mapped view of the board. Each Tick takes one post of the
 * service, calls DxS and then the status, information or lost output the name selects.
 * SendCommand, PostCommand and PostReload put posts at the command pointer for the service side,
 * which the fixture's board plays.
 */
#include "manager/board_relay.h"

#include "shared/board_fixture.h"
#include "shared/board_posts.h"

#include <string>
#include <vector>

namespace qv {
namespace {

// The service's board (the fixture's) and the manager's relay over its own view of it.
class BoardRelayTest : public test::BoardTest {
  protected:
    // A second view of the same board, sharing the fixture's clock.
    TMapMemory managerView{clock};
    std::vector<std::string> seen;
    // Callbacks in the order status, information, lost, DxS, RxS; each records a tag so the tests
    // can check what was called and in what order.
    BoardRelay relay{
        managerView,
        name,
        {[this](std::string_view reply) { seen.push_back("status " + std::string(reply)); },
         [this](std::string_view info) { seen.push_back("info " + std::string(info)); },
         [this] { seen.push_back("lost"); }, [this] { seen.push_back("DxS"); },
         [this] { seen.push_back("RxS"); }}};
};

TEST_F(BoardRelayTest, EachPostOfTheServiceGoesToItsOutput) {
    struct Case {
        const char* name;
        const char* text;
        std::vector<std::string> seen;
    };
    // An unknown name still calls DxS but no other output.
    const Case cases[] = {
        {"DataUPS",
         "230.0 190.0 229.0 014 50.0 13.2 25.0 00001000",
         {"DxS", "status 230.0 190.0 229.0 014 50.0 13.2 25.0 00001000"}},
        {"InfoUPS", " Maker\rModel\r1.0", {"DxS", "info  Maker\rModel\r1.0"}},
        {"ConnLost", "1", {"DxS", "lost"}},
        {"Unknown", "x", {"DxS"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen.clear();
        ASSERT_TRUE(PublishData(board, c.name, c.text));
        // One tick takes the post, so the second tick below finds the board empty.
        relay.Tick();
        EXPECT_EQ(seen, c.seen);
        // The post is taken: the next tick finds nothing.
        seen.clear();
        relay.Tick();
        EXPECT_TRUE(seen.empty());
    }
}

TEST_F(BoardRelayTest, WithoutABoardHeldNothingIsTakenAndNoneIsMade) {
    test::TempDir otherHome;
    TMapMemory view{clock};
    // The board name of another home has no board behind it, so ticks and posts do nothing and the
    // view never becomes intact. The empty callbacks are never reached.
    BoardRelay alone{view,
                     PathsForHome(otherHome.Path()).boardName,
                     {[this](std::string_view) { seen.push_back("status"); }, {}, {}, {}, {}}};
    alone.Tick();
    alone.SendCommand("T\r");
    alone.Tick();
    alone.PostReload("LoadSettings");
    EXPECT_TRUE(seen.empty());
    EXPECT_FALSE(view.Intact());
}

TEST_F(BoardRelayTest, CommandsArePostedForTheService) {
    bool done = false;
    // The completion runs before SendCommand returns, and RxS is called for the command.
    relay.SendCommand("T\r", [&] { done = true; });
    EXPECT_TRUE(done);
    EXPECT_EQ(seen, std::vector<std::string>{"RxS"});
    seen.clear();
    auto post = TakePost(board, kCommandPointer);
    ASSERT_TRUE(post);
    EXPECT_EQ(post->first, "UPS");
    EXPECT_EQ(post->second, "T\r");
    // The manager's own post is no post of the service.
    relay.Tick();
    EXPECT_TRUE(seen.empty());
}

// The settings page tells the service to reload its settings and to switch its server.
TEST_F(BoardRelayTest, TheManagersCommandsArePostedByName) {
    for (auto [command, text] : {std::pair{"LoadSettings", "True"}, {"AsServer", "False"}}) {
        SCOPED_TRACE(command);
        relay.PostCommand(command, text);
        auto post = TakePost(board, kCommandPointer);
        ASSERT_TRUE(post);
        EXPECT_EQ(post->first, command);
        EXPECT_EQ(post->second, text);
    }
}

TEST_F(BoardRelayTest, AReloadIsPostedAsItsNameWithTrue) {
    relay.PostReload("LoadScheduler");
    auto post = TakePost(board, kCommandPointer);
    ASSERT_TRUE(post);
    EXPECT_EQ(post->first, "LoadScheduler");
    EXPECT_EQ(post->second, "True");
}

TEST_F(BoardRelayTest, ABusyBoardIsNotWaitedForButTriedAgainAtTheNextTick) {
    ASSERT_TRUE(PublishData(board, "DataUPS", "230.0 190.0 229.0 014 50.0 13.2 25.0 00001000"));
    // The first tick attaches the view to the board, so the later ticks meet the hold.
    relay.Tick();  // adopts the board
    seen.clear();
    ASSERT_TRUE(PublishData(board, "InfoUPS", " Maker\rModel\r1.0"));
    // The service holds the busy byte: neither the post nor the take waits for it.
    ASSERT_TRUE(board.TryHold(std::chrono::steady_clock::now()));
    // RxS is reported at once. The command is not yet posted, and the tick takes nothing while the
    // hold is set.
    relay.SendCommand("C\r");
    relay.Tick();
    EXPECT_EQ(seen, std::vector<std::string>{"RxS"});
    board.ReleaseHold();
    EXPECT_FALSE(TakePost(board, kCommandPointer));
    seen.clear();
    // After release, a single tick takes the waiting information post and posts the held-back
    // command.
    relay.Tick();
    EXPECT_EQ(seen, (std::vector<std::string>{"DxS", "info  Maker\rModel\r1.0"}));
    auto post = TakePost(board, kCommandPointer);
    ASSERT_TRUE(post);
    EXPECT_EQ(post->second, "C\r");
}

}  // namespace
}  // namespace qv
