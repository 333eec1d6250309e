#include "shared/board_posts.h"

#include "board_fixture.h"

#include <gtest/gtest.h>
#include <set>

namespace qv {
namespace {

using Post = std::pair<std::string, std::string>;

// The consumer is another instance on the same board, as the other program would be.
class BoardPostsTest : public test::BoardTest {
  protected:
    void SetUp() override {
        BoardTest::SetUp();
        consumer.SetHandle(name);
    }

    TMapMemory consumer{clock};
};

TEST_F(BoardPostsTest, APostIsTakenOnceAndLeavesNothingBehind) {
    struct Case {
        bool (*post)(TMapMemory&, std::string_view, std::string_view);
        const char* pointer;
        const char* other;
        const char* name;
        std::string text;
    } cases[] = {
        {PostCommand, "Command", "Data", "UPS", "T\r"},
        {PostCommand, "Command", "Data", "AsServer", "True"},
        {PublishData, "Data", "Command", "DataUPS",
         "(230.0 140.0 230.0 012 50.0 13.7 25.0 00001001"},
        {PublishData, "Data", "Command", "InfoUPS", " Maker\rModel\r1.0"},
        {PublishData, "Data", "Command", "Empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.post(board, c.name, c.text));
        EXPECT_EQ(board.ReadParam(c.name), c.text + '\0');
        EXPECT_TRUE(consumer.Modified());
        EXPECT_FALSE(TakePost(consumer, c.other));
        EXPECT_EQ(TakePost(consumer, c.pointer), (Post{c.name, c.text}));
        EXPECT_TRUE(board.ParamNames().empty());
        EXPECT_FALSE(TakePost(consumer, c.pointer));
    }
}

// Two posts before the consumer looks: the pointer names only the second, the first value
// stays until a later post of its name replaces it.
// Every post of the vocabulary travels under its pointer with its text, and its name is found
// again by spelling alone.
TEST_F(BoardPostsTest, EveryPostOfTheVocabularyTravelsUnderItsPointer) {
    std::set<std::string_view> names;
    for (const BoardPostKind& kind : BoardVocabulary()) {
        SCOPED_TRACE(std::string(kind.name));
        EXPECT_TRUE(names.insert(kind.name).second) << "named twice";
        EXPECT_EQ(FindBoardPost(kind.name), &kind);
        ASSERT_TRUE(PostText(board, kind.pointer, kind.name, "True"));
        EXPECT_EQ(TakePost(consumer, kind.pointer), Post(std::string(kind.name), "True"));
    }
    EXPECT_EQ(FindBoardPost("LoadSetting"), nullptr);
}

TEST_F(BoardPostsTest, TheLaterOfTwoPostsWins) {
    PostCommand(board, "LoadSettings", "True");
    PostCommand(board, "AsServer", "False");
    EXPECT_EQ(TakePost(consumer, "Command"), (Post{"AsServer", "False"}));
    EXPECT_EQ(board.ParamNames(), std::vector<std::string>{"LoadSettings"});

    PostCommand(board, "UPS", "T\r");
    PostCommand(board, "UPS", "C\r");
    EXPECT_EQ(TakePost(consumer, "Command"), (Post{"UPS", "C\r"}));
    PostCommand(board, "LoadSettings", "Again");
    EXPECT_EQ(TakePost(consumer, "Command"), (Post{"LoadSettings", "Again"}));
    EXPECT_TRUE(board.ParamNames().empty());
}

TEST_F(BoardPostsTest, APointerWithoutItsValueIsDroppedWhole) {
    ASSERT_TRUE(board.AddParam("Command", 0));
    ASSERT_TRUE(board.WriteParam("Command", std::string("Gone\0", 5)));
    EXPECT_FALSE(TakePost(consumer, "Command"));
    EXPECT_TRUE(board.ParamNames().empty());
}

// A reader takes size - 1 characters: the last byte is the text's zero.
TEST_F(BoardPostsTest, TheReaderDropsTheLastByte) {
    ASSERT_TRUE(board.AddParam("Data", 0));
    ASSERT_TRUE(board.WriteParam("Data", "Name?"));
    ASSERT_TRUE(board.AddParam("Name", 0));
    ASSERT_TRUE(board.WriteParam("Name", "abc"));
    EXPECT_EQ(TakePost(consumer, "Data"), (Post{"Name", "ab"}));
}

TEST_F(BoardPostsTest, APostThatDoesNotFitIsLostWithoutAPointer) {
    ASSERT_TRUE(board.AddParam("Filler", 0));
    ASSERT_TRUE(board.WriteParam("Filler", std::string(900, 'f')));
    EXPECT_FALSE(PostCommand(board, "UPS", std::string(100, 'u')));
    EXPECT_EQ(board.ParamSize("Command"), 0);
    EXPECT_FALSE(TakePost(consumer, "Command"));
}

TEST_F(BoardPostsTest, TheBoardPublisherPostsData) {
    BoardPublisher publisher(board);
    DataPublisher& data = publisher;
    data.PublishData("ConnLost", "True");
    EXPECT_FALSE(TakePost(consumer, "Command"));
    EXPECT_EQ(TakePost(consumer, "Data"), (Post{"ConnLost", "True"}));
}

// The service never waits for the busy byte: a post that finds the board held, or no board at
// all, is made at a later flush; only the latest, as the reader would see only that one.
TEST_F(BoardPostsTest, APostThatFindsNoFreeBoardIsMadeByALaterFlush) {
    BoardPublisher publisher(board);
    auto busy = Raw().subspan(0, 1);
    busy[0] = 1;
    publisher.PublishData("DataUPS", "first");
    publisher.PublishData("InfoUPS", "second");
    busy[0] = 0;
    EXPECT_TRUE(consumer.ParamNames().empty());
    publisher.Flush();
    EXPECT_EQ(TakePost(consumer, "Data"), (Post{"InfoUPS", "second"}));
    publisher.Flush();
    EXPECT_TRUE(consumer.ParamNames().empty());

    TMapMemory closed(clock);
    BoardPublisher waiting(closed);
    waiting.PublishData("ConnLost", "True");
    closed.SetHandle(name);
    EXPECT_TRUE(consumer.ParamNames().empty());
    waiting.Flush();
    EXPECT_EQ(TakePost(consumer, "Data"), (Post{"ConnLost", "True"}));
}

}  // namespace
}  // namespace qv
