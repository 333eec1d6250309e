/*
 * Tests how BoardCommands takes a command the manager posted on the shared board and turns it into
 * a call on its target. RecordingTarget writes each call as a short string. Take clears that
 * record, runs one look at the board and returns what was called. The manager's TMapMemory view
 * posts through PostCommand in the same process. The tests cover the mapping from command names
 * and values to actions, removal of handled commands, a board held by the other side, and posts
 * the service kept while the board was busy.
 */
#include "service/board_commands.h"

#include "shared/board_fixture.h"
#include "support/recording_sinks.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

class RecordingTarget final : public BoardCommandTarget {
  public:
    void ALoadSettings() override { calls.push_back("settings"); }
    void ALoadEvents() override { calls.push_back("events"); }
    void ALoadScheduler() override { calls.push_back("schedule"); }
    void BoardCancel() override { calls.push_back("cancel"); }
    void ManualShutdown() override { calls.push_back("shutdown"); }
    void SendToUps(std::string_view text) override { calls.push_back("send " + std::string(text)); }
    void SwitchServers(bool on) override { calls.push_back(on ? "server on" : "server off"); }
    std::vector<std::string> calls;
};

// The service's board and the manager's view of it, in one process.
class BoardCommandsTest : public test::BoardTest {
  protected:
    void SetUp() override {
        BoardTest::SetUp();
        // Points the manager's view at the same board the service uses, by the name from
        // BoardTest.
        manager.SetHandle(name);
    }
    std::vector<std::string> Take() {
        target.calls.clear();
        commands.Take(name);
        return target.calls;
    }

    test::RecordingLog log;
    BoardPublisher publisher{board};
    BoardKeeper keeper{board, log};
    RecordingTarget target;
    BoardCommands commands{board, publisher, keeper, target};
    TMapMemory manager{clock};
};

TEST_F(BoardCommandsTest, EachCommandReachesItsAction) {
    struct Case {
        const char* name;
        const char* value;
        std::vector<std::string> calls;
    } cases[] = {
        {"LoadSettings", "", {"settings"}},
        {"loadevents", "", {"events"}},
        {"LoadScheduler", "x", {"schedule"}},
        {"UPS", "C\r", {"cancel"}},
        {"UPS", "c", {"cancel"}},
        {"UPS", "S01R0090\r", {"shutdown"}},
        {"UPS", "T\r", {"send T\r"}},
        {"UPS", "", {"send "}},
        {"AsServer", "True", {"server on"}},
        {"AsServer", "true", {"server on"}},
        {"AsServer", "False", {"server off"}},
        {"Unknown", "x", {}},
    };
    // Names match without regard to case. The UPS values "C\r" and "c" cancel, "S01R0090\r" shuts
    // down, and any other value, even an empty one, goes to SendToUps unchanged. An unknown name
    // causes no call.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + std::string("=") + c.value);
        ASSERT_TRUE(PostCommand(manager, c.name, c.value));
        EXPECT_EQ(Take(), c.calls);
        // The command and its value are gone: the next look finds nothing.
        EXPECT_FALSE(manager.ReadParam(kCommandPointer));
        // For an unknown command only the command pointer is checked, not its own parameter.
        if (!c.calls.empty()) {
            EXPECT_FALSE(manager.ReadParam(c.name));
        }
        // A second look runs nothing, so each post is acted on once.
        EXPECT_EQ(Take(), std::vector<std::string>{});
    }
}

// The round trip of the vocabulary: every command the board's vocabulary gives the service, as
// the manager and qvctl post it, reaches an action; the posts for the manager reach none.
TEST_F(BoardCommandsTest, EveryCommandOfTheVocabularyReachesAnActionAndNoOtherPostDoes) {
    for (const BoardPostKind& kind : BoardVocabulary()) {
        SCOPED_TRACE(std::string(kind.name));
        // Valued kinds get a UPS-style value and the rest get "True", so each post fits its kind.
        ASSERT_TRUE(PostCommand(manager, kind.name, kind.valued ? "T\r" : "True"));
        // Only posts under the command pointer are for the service: each must cause exactly one
        // call, and posts under any other pointer must cause none.
        const bool forTheService = kind.pointer == std::string_view(kCommandPointer);
        EXPECT_EQ(Take().size(), forTheService ? 1u : 0u);
    }
}

TEST_F(BoardCommandsTest, ABoardHeldByAnotherProcessIsLookedAtAgainNextTime) {
    ASSERT_TRUE(PostCommand(manager, "LoadEvents", ""));
    {
        // While the manager holds the board, the service's look takes nothing and leaves the
        // command in place, so the look after the release runs it.
        BoardHold held(manager, std::chrono::steady_clock::now());
        ASSERT_TRUE(held);
        EXPECT_EQ(Take(), std::vector<std::string>{});
    }
    EXPECT_EQ(Take(), std::vector<std::string>{"events"});
}

TEST_F(BoardCommandsTest, TheServicesKeptPostIsMadeAtTheNextLook) {
    {
        BoardHold held(manager, std::chrono::steady_clock::now());
        publisher.PublishData("DataUPS", "230.0");  // the board is busy: kept
    }
    // Publishing while the board is held keeps the value rather than dropping it. The value is not
    // on the board until the next Take, after which TakePost finds it under the data pointer with
    // its name and value.
    EXPECT_FALSE(manager.ReadParam("DataUPS"));
    Take();
    auto post = TakePost(manager, kDataPointer);
    ASSERT_TRUE(post);
    EXPECT_EQ(post->first, "DataUPS");
    EXPECT_EQ(post->second, "230.0");
}

}  // namespace
}  // namespace qv
