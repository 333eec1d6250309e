/*
 * Tests TMapMemory, a fixed-size shared board that several instances open by name with SetHandle
 * and use as a directory of named byte values. The board starts with a header: the busy byte at 0,
 * the count at 5 and a stamp double at 9. From byte 17 comes one 26-byte directory entry per
 * parameter, with its name, its offset at +17 and its size at +21. The values follow the
 * directory, packed in directory order. A change renews the stamp, and Modified in another
 * instance reports it. The tests read the result through Snapshot and tamper with it through the
 * fixture's Raw.
 */
#include "shared/map_memory.h"

#include "board_fixture.h"
#include "platform/file_io.h"
#include "shared/board_layout.h"
#include "shared/board_posts.h"
#include "shared/date_time.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace qv {
namespace {

using test::BoardTest;
using Bytes = std::vector<uint8_t>;
using Values = std::vector<std::pair<std::string, std::string>>;

// The parameters and their values as the board's bytes hold them, in directory order.
Values ContentsOf(const Bytes& bytes) {
    // Reads through DecodeBoardDirectory rather than TMapMemory, so the checks look at the bytes
    // themselves; it trusts each offset and size, and each test calls it after ExpectPacked.
    Values values;
    for (const auto& entry : DecodeBoardDirectory(bytes).entries) {
        values.emplace_back(entry.name, std::string(bytes.begin() + entry.offset,
                                                    bytes.begin() + entry.offset + entry.size));
    }
    return values;
}

// The invariants after every change: values packed from 17 + 26 N in directory order, all of
// it inside the board, the header's count that of the directory.
void ExpectPacked(const Bytes& bytes) {
    BoardHeader header = DecodeBoardHeader(bytes);
    // Once cast to size_t, a negative count would become a huge loop bound, so the check stops
    // first.
    ASSERT_GE(header.count, 0);
    // The first value must start right after the last entry, at 17 + 52 = 69 with two entries, and
    // each next value where the previous one ends.
    int32_t expected = 17 + 26 * header.count;
    for (size_t i = 0; i < static_cast<size_t>(header.count); ++i) {
        int32_t offset, size;
        std::memcpy(&offset, &bytes[17 + 26 * i + 17], 4);
        std::memcpy(&size, &bytes[17 + 26 * i + 21], 4);
        EXPECT_EQ(offset, expected) << "entry " << i;
        expected += size;
    }
    // The values may end short of boardSize, leaving free room, but must not run past it.
    EXPECT_LE(expected, header.boardSize);
}

std::string Text(std::string_view text) {
    // Values in these tests carry a trailing NUL, so Text("v") is 2 bytes; the board stores raw
    // bytes, not strings.
    return std::string(text) + '\0';
}

class MapMemoryTest : public BoardTest {
  protected:
    // Adds each parameter and writes its value.
    void Put(const Values& values) {
        // New parameters are added empty and appended to the directory, so the values lie in the
        // order given.
        for (const auto& [paramName, value] : values) {
            ASSERT_TRUE(board.AddParam(paramName, 0)) << paramName;
            ASSERT_TRUE(board.WriteParam(paramName, value)) << paramName;
        }
    }
};

TEST_F(MapMemoryTest, AFreshBoardIsEmptyAndUnmodified) {
    // The fixture has already opened the board under name at the default size of 1024 bytes, which
    // the header repeats.
    Bytes bytes = board.Snapshot();
    ASSERT_EQ(bytes.size(), 1024u);
    BoardHeader header = DecodeBoardHeader(bytes);
    EXPECT_EQ(header.busy, 0);
    EXPECT_EQ(header.boardSize, 1024);
    EXPECT_EQ(header.count, 0);
    EXPECT_EQ(header.stamp, DaysSinceEpoch(clock.now));
    EXPECT_FALSE(board.Modified());
    EXPECT_TRUE(board.ParamNames().empty());
    EXPECT_EQ(board.Handle(), name);
}

// Posting "UPS" = "T\r" on an empty board, byte for byte.
TEST_F(MapMemoryTest, PostingACommandLaysOutTheBytesExactly) {
    ASSERT_TRUE(PostCommand(board, "UPS", "T\r"));
    Bytes bytes = board.Snapshot();
    const Bytes header = {0x00, 0x00, 0x04, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00};
    // Only bytes 0 to 8 are fixed; the stamp fills bytes 9 to 16, changes with the clock and is
    // checked below.
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 9), header);
    Bytes directory = {0x03, 0x55, 0x50, 0x53};
    directory.insert(directory.end(), 13, 0x00);
    directory.insert(directory.end(), {0x45, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00});
    directory.insert(directory.end(), {0x07, 0x43, 0x6F, 0x6D, 0x6D, 0x61, 0x6E, 0x64});
    directory.insert(directory.end(), 9, 0x00);
    directory.insert(directory.end(), {0x48, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00});
    directory.insert(directory.end(), {0x54, 0x0D, 0x00, 0x55, 0x50, 0x53, 0x00});
    // Bytes 17 to 75: two 26-byte entries end at 69, and the 7 bytes of packed values follow.
    EXPECT_EQ(Bytes(bytes.begin() + 17, bytes.begin() + 76), directory);
    // The stamp: the clock's time, stepped past the earlier stamps of the same instant.
    double stamp = DecodeBoardHeader(bytes).stamp;
    EXPECT_GT(stamp, DaysSinceEpoch(clock.now));
    EXPECT_LT(stamp, DaysSinceEpoch(clock.now) + 1e-9);
    EXPECT_EQ(board.ParamNames(), (std::vector<std::string>{"UPS", "Command"}));
}

TEST_F(MapMemoryTest, DeletingTheFirstOfThreeMovesTheOthersDown) {
    Put({{"A", Text("alpha")}, {"B", Text("bravo")}, {"C", Text("charlie")}});
    // Lookup ignores case, so "a" deletes A. B's value then starts right after the two remaining
    // entries at 69, and C's value 6 bytes later, the length of bravo plus its NUL.
    EXPECT_TRUE(board.DeleteParam("a"));
    Bytes bytes = board.Snapshot();
    ExpectPacked(bytes);
    EXPECT_EQ(ContentsOf(bytes), (Values{{"B", Text("bravo")}, {"C", Text("charlie")}}));
    auto entries = DecodeBoardDirectory(bytes).entries;
    EXPECT_EQ(entries[0].offset, 17 + 2 * 26);
    EXPECT_EQ(entries[1].offset, 17 + 2 * 26 + 6);
}

// Writing a value of another size moves the later values by the difference, keeping their bytes.
TEST_F(MapMemoryTest, WritingAValueMovesTheLaterValues) {
    struct Case {
        const char* what;
        const char* param;
        std::string value;
        Values expected;
    } cases[] = {
        {"longer first",
         "A",
         Text("alpha-longer"),
         {{"A", Text("alpha-longer")}, {"B", Text("bravo")}, {"C", Text("charlie")}}},
        {"shorter first",
         "A",
         Text("a"),
         {{"A", Text("a")}, {"B", Text("bravo")}, {"C", Text("charlie")}}},
        {"same size",
         "A",
         Text("ALPHA"),
         {{"A", Text("ALPHA")}, {"B", Text("bravo")}, {"C", Text("charlie")}}},
        {"longer middle",
         "b",
         Text("bravo-bravo"),
         {{"A", Text("alpha")}, {"B", Text("bravo-bravo")}, {"C", Text("charlie")}}},
        {"emptied last", "C", "", {{"A", Text("alpha")}, {"B", Text("bravo")}, {"C", ""}}},
        {"binary middle",
         "B",
         std::string("\0\1\2\xff", 4),
         {{"A", Text("alpha")}, {"B", std::string("\0\1\2\xff", 4)}, {"C", Text("charlie")}}},
    };
    // Each case starts from the same three values; the deletes clear the previous case, and on the
    // first pass they find nothing, which does no harm.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* paramName : {"A", "B", "C"})
            board.DeleteParam(paramName);
        Put({{"A", Text("alpha")}, {"B", Text("bravo")}, {"C", Text("charlie")}});
        ASSERT_TRUE(board.WriteParam(c.param, c.value));
        Bytes bytes = board.Snapshot();
        ExpectPacked(bytes);
        EXPECT_EQ(ContentsOf(bytes), c.expected);
    }
}

// A longer run of mixed changes, checked against a plain list after each step.
TEST_F(MapMemoryTest, MixedChangesKeepEveryValue) {
    Values model;
    // The model lists values in insertion order, which matches the directory because added names
    // go to its end and deletions keep the rest in order.
    auto write = [&](const std::string& paramName, const std::string& value) {
        ASSERT_TRUE(board.WriteParam(paramName, value));
        for (auto& [n, v] : model) {
            if (n == paramName)
                v = value;
        }
    };
    auto add = [&](const std::string& paramName) {
        ASSERT_TRUE(board.AddParam(paramName, 0));
        model.emplace_back(paramName, "");
    };
    auto remove = [&](const std::string& paramName) {
        board.DeleteParam(paramName);
        std::erase_if(model, [&](const auto& entry) { return entry.first == paramName; });
    };
    // Across 30 rounds, values of 1 to 7 and then 0 to 4 characters plus NUL are written. The P of
    // two rounds back is dropped, and every third round its own Q, so values grow, shrink and
    // shift in both directions.
    for (int round = 0; round < 30; ++round) {
        std::string a = "P" + std::to_string(round), b = "Q" + std::to_string(round);
        add(a);
        write(a, Text(std::string(static_cast<size_t>(round % 7 + 1),
                                  static_cast<char>('a' + round % 26))));
        add(b);
        write(a, Text(std::string(static_cast<size_t>(round % 5), 'x')));
        write(b, Text(b));
        if (round >= 2)
            remove("P" + std::to_string(round - 2));
        if (round % 3 == 0)
            remove(b);
        Bytes bytes = board.Snapshot();
        ExpectPacked(bytes);
        ASSERT_EQ(ContentsOf(bytes), model) << "round " << round;
    }
}

// A 17-character name is stored cut to 16 characters, and a lookup with all 17 still finds it, so
// lookups are cut the same way. Each case ends with an empty board, so the cases cannot collide.
TEST_F(MapMemoryTest, NamesAreCutTo16AndComparedWithoutCase) {
    struct Case {
        std::string added;
        std::string stored;
        std::string lookedUp;
    } cases[] = {
        {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP", "abcdefghijklmnop"},
        {"ABCDEFGHIJKLMNOPQ", "ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOPQ"},
        {"LoadSettings", "LoadSettings", "LOADSETTINGS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.added);
        ASSERT_TRUE(board.AddParam(c.added, 0));
        EXPECT_EQ(board.ParamNames().back(), c.stored);
        EXPECT_TRUE(board.WriteParam(c.lookedUp, Text("v")));
        EXPECT_EQ(board.ReadParam(c.stored), Text("v"));
        EXPECT_EQ(board.ParamSize(c.lookedUp), 2);
        EXPECT_FALSE(board.AddParam(c.lookedUp, 0));
        EXPECT_TRUE(board.DeleteParam(c.lookedUp));
        EXPECT_TRUE(board.ParamNames().empty());
    }
    // An empty name is refused.
    EXPECT_FALSE(board.AddParam("", 0));
}

TEST_F(MapMemoryTest, AddingAnExistingNameChangesNothing) {
    Put({{"UPS", Text("T\r")}});
    Bytes before = board.Snapshot();
    // The refused add leaves every byte unchanged, the stamp included.
    EXPECT_FALSE(board.AddParam("ups", 5));
    EXPECT_EQ(board.Snapshot(), before);
}

TEST_F(MapMemoryTest, AnEmptyBoardTakes38ParametersAndNotThe39th) {
    // Room is counted per entry: 17 + 26 × 38 = 1005 bytes fit in 1024, while 39 entries would
    // need 1031.
    for (int i = 0; i < 38; ++i)
        ASSERT_TRUE(board.AddParam("N" + std::to_string(i), 0)) << i;
    Bytes before = board.Snapshot();
    EXPECT_FALSE(board.AddParam("N38", 0));
    EXPECT_EQ(board.Snapshot(), before);
    EXPECT_EQ(board.ParamNames().size(), 38u);
    EXPECT_EQ(board.ParamNames().back(), "N37");
}

TEST_F(MapMemoryTest, AValuePastTheEndIsRefusedWhole) {
    ASSERT_TRUE(board.AddParam("Big", 0));
    // Header and one entry take 43 bytes; 981 bytes of value fill the board exactly.
    Bytes before = board.Snapshot();
    EXPECT_FALSE(board.WriteParam("Big", std::string(982, 'x')));
    EXPECT_EQ(board.Snapshot(), before);
    EXPECT_EQ(board.ParamSize("Big"), 0);

    ASSERT_TRUE(board.WriteParam("Big", std::string(981, 'y')));
    EXPECT_EQ(board.ReadParam("Big"), std::string(981, 'y'));
    ExpectPacked(board.Snapshot());
    // A full board refuses every write and add, as its room tests say.
    EXPECT_FALSE(board.WriteParam("Big", "z"));
    EXPECT_FALSE(board.AddParam("More", 0));
    // Deleting frees the room again for a new entry.
    EXPECT_TRUE(board.DeleteParam("Big"));
    EXPECT_TRUE(board.AddParam("More", 0));
}

TEST_F(MapMemoryTest, MissingAndEmptyParameters) {
    // A missing name fails each call and reports size 0; an empty value also reads as failure, so
    // ReadParam alone cannot tell missing from empty.
    EXPECT_FALSE(board.WriteParam("Nobody", Text("x")));
    EXPECT_FALSE(board.ReadParam("Nobody"));
    EXPECT_EQ(board.ParamSize("Nobody"), 0);
    ASSERT_TRUE(board.AddParam("Empty", 0));
    EXPECT_FALSE(board.ReadParam("Empty"));
    EXPECT_EQ(board.ParamSize("Empty"), 0);
    // A null source with a nonzero length is refused, as is a negative length.
    EXPECT_FALSE(board.WriteParam("Empty", nullptr, 3));
    EXPECT_FALSE(board.WriteParam("Empty", "abc", -1));
    // Deleting an absent name still renews the stamp, which the other processes notice.
    TMapMemory other(clock);
    other.SetHandle(name);
    EXPECT_FALSE(other.Modified());
    EXPECT_TRUE(board.DeleteParam("Nobody"));
    EXPECT_TRUE(other.Modified());
}

// The service publishes readings on the board it takes commands from: a command posted just
// before one of its writes must still be noticed.
TEST_F(MapMemoryTest, AChangeTakenInByAnOwnOperationIsStillReportedOnce) {
    // Poster's add changes the stamp, and board's own AddParam then takes that stamp in, so
    // Modified reads false. TakeOthersChange still reports the foreign change once and then clears
    // it.
    TMapMemory poster(clock);
    poster.SetHandle(name);
    EXPECT_FALSE(board.TakeOthersChange());
    ASSERT_TRUE(poster.AddParam("Command", 0));
    ASSERT_TRUE(board.AddParam("DataUPS", 0));  // takes the post in, so Modified turns false
    EXPECT_FALSE(board.Modified());
    EXPECT_TRUE(board.TakeOthersChange());
    EXPECT_FALSE(board.TakeOthersChange());
    ASSERT_TRUE(board.WriteParam("DataUPS", Text("x")));  // its own change is not reported
    EXPECT_FALSE(board.TakeOthersChange());
    ASSERT_TRUE(poster.DeleteParam("Command"));  // shown by Modified alone
    EXPECT_TRUE(board.TakeOthersChange());
}

TEST_F(MapMemoryTest, WithoutABoardEveryOperationFails) {
    // An empty name closes the board, after which every call fails or returns nothing.
    board.SetHandle("");
    EXPECT_EQ(board.Handle(), "");
    EXPECT_FALSE(board.Modified());
    EXPECT_FALSE(board.AddParam("A", 0));
    EXPECT_FALSE(board.WriteParam("A", "x"));
    EXPECT_FALSE(board.ReadParam("A"));
    EXPECT_EQ(board.ParamSize("A"), 0);
    EXPECT_FALSE(board.DeleteParam("A"));
    EXPECT_TRUE(board.ParamNames().empty());
    EXPECT_TRUE(board.Snapshot().empty());
}

TEST_F(MapMemoryTest, TheSizeTakesEffectOnlyWhileClosed) {
    // While the board is open the new size is ignored; after closing, setting 2048 and reopening,
    // the header shows 2048.
    board.SetSizeMapFile(2048);
    EXPECT_EQ(board.SizeMapFile(), 1024);
    EXPECT_EQ(board.Snapshot().size(), 1024u);
    board.SetHandle("");
    board.SetSizeMapFile(2048);
    board.SetHandle(name);
    EXPECT_EQ(DecodeBoardHeader(board.Snapshot()).boardSize, 2048);
    // Another instance adopts the board with the size its creator gave it.
    TMapMemory other(clock);
    other.SetHandle(name);
    // 40 entries need 17 + 26 × 40 = 1057 bytes, more than 1024, so other must use the creator's
    // 2048 rather than its own default; board sees all 40.
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(other.AddParam("N" + std::to_string(i), 0)) << i;
    EXPECT_EQ(board.ParamNames().size(), 40u);
}

TEST_F(MapMemoryTest, FailuresRaiseTheBoardErrorWithTheSystemsMessage) {
    struct Case {
        const char* what;
        std::string boardName;
        int size;
        std::string message;
    } cases[] = {
        {"a name the system refuses", name + "/x", 1024, kBoardOpenError + SystemMessage(EINVAL)},
        {"no size", name + "z", 0, kBoardOpenError + SystemMessage(EINVAL)},
        {"smaller than the header", name + "s", 10, kBoardMapError + SystemMessage(EINVAL)},
    };
    for (const auto& c : cases) {
        TMapMemory failing(clock);
        failing.SetSizeMapFile(c.size);
        try {
            failing.SetHandle(c.boardName);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const BoardError& error) {
            EXPECT_EQ(error.what(), c.message) << c.what;
        }
        EXPECT_EQ(failing.Handle(), "") << c.what;
        EXPECT_FALSE(failing.AddParam("A", 0)) << c.what;
    }
}

// A peer that wrote garbage into the directory: nothing is read or written outside the board,
// and the next change leaves a sound board again.
TEST_F(MapMemoryTest, SurvivesAHostileDirectory) {
    Put({{"A", Text("alpha")}, {"B", Text("bravo")}});
    auto raw = Raw();
    auto putInt = [&](size_t at, int32_t value) { std::memcpy(&raw[at], &value, 4); };
    // Count 1000, a first entry with name length 250 and offset -70, and a second entry with size
    // 2^30. Every byte from 69, past both entries, is scrambled, and the stamp is set to 1.0 so
    // that board sees a foreign change.
    putInt(5, 1000);                // count far beyond the room
    raw[17] = 250;                  // name length
    putInt(17 + 17, -70);           // offset
    putInt(17 + 26 + 21, 1 << 30);  // size
    for (size_t i = 69; i < 1024; ++i)
        raw[i] = static_cast<uint8_t>(i * 7);
    double stamp = 1.0;
    std::memcpy(&raw[9], &stamp, 8);

    EXPECT_TRUE(board.Modified());
    // Listing stops at 38 entries, the most that fit after the header: (1024 - 17) / 26 rounds
    // down to 38.
    EXPECT_EQ(board.ParamNames().size(), 38u);
    EXPECT_FALSE(board.ReadParam("A"));
    // After this delete the directory is packed again, as ExpectPacked then confirms.
    EXPECT_TRUE(board.DeleteParam("B"));
    Bytes bytes = board.Snapshot();
    ExpectPacked(bytes);
    for (const auto& paramName : board.ParamNames())
        board.DeleteParam(paramName);
    EXPECT_TRUE(board.ParamNames().empty());
    EXPECT_TRUE(board.AddParam("Fresh", 0));
    EXPECT_TRUE(board.WriteParam("Fresh", Text("ok")));
    EXPECT_EQ(board.ReadParam("Fresh"), Text("ok"));
    ExpectPacked(board.Snapshot());
}

// Closing leaves the busy byte alone: another process may be in the middle of a change.
TEST_F(MapMemoryTest, ClosingDoesNotReleaseAnotherHoldersBusyByte) {
    TMapMemory other(clock);
    other.SetHandle(name);
    auto raw = Raw();
    // Marks the board busy as if other were mid-change; neither close may clear it.
    raw[0] = 1;
    other.SetHandle("");
    board.SetHandle("");
    EXPECT_EQ(raw[0], 1);
}

}  // namespace
}  // namespace qv
