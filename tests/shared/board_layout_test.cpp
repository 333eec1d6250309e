/*
 * Checks the shared board's byte layout and the functions that write, decode and judge it. A board
 * has a 17-byte header: a leading byte, an int32 board size at 1, an int32 entry count at 5 and a
 * double stamp at 9. Then come 26-byte directory entries from byte 17: a length byte, 16 name
 * bytes, an int32 value offset at +17, an int32 value size at +21 and one more byte. The value
 * bytes follow. Tests build a sound board and damage it by hand or with random bytes, then check
 * that DecodeBoardDirectory clamps every number into the bytes at hand and that BoardIsSound
 * accepts only the layout a change leaves.
 */
#include "shared/board_layout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

namespace qv {
namespace {

using Bytes = std::vector<uint8_t>;

// Writes the value little-endian at byte at, as the board stores its integers, so 1024 becomes 00
// 04 00 00; the caller keeps at + 4 within the bytes.
void PutInt32(Bytes& bytes, size_t at, int32_t value) {
    auto u = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(u >> (8 * i));
}

// A well-formed 1024-byte board holding "UPS" = "T\r\0" and "Command" = "UPS\0".
Bytes SoundBoard() {
    Bytes bytes(1024, 0);
    WriteBoardHeader(bytes, 1024, 2, 45413.5);
    WriteBoardEntry(bytes, 0, TMParams{"UPS", 69, 3, 0, 0});
    WriteBoardEntry(bytes, 1, TMParams{"Command", 72, 4, 0, 0});
    // Values are packed from 69, the first byte after two entries (17 + 2 * 26): "UPS" takes
    // 69..71 and "Command" 72..75, leaving 948 bytes unused.
    std::memcpy(&bytes[69], "T\r\0UPS\0", 7);
    return bytes;
}

// Entries follow the 17-byte header at 26 bytes each, so entry 1 starts at 43.
size_t EntryAt(size_t index) {
    return 17 + 26 * index;
}

TEST(BoardLayout, HeaderAndEntryBytesAreLittleEndianAndZeroPadded) {
    Bytes bytes = SoundBoard();
    // A leading zero byte, then the size 1024 as 00 04 00 00 and the count 2 as 02 00 00 00.
    const Bytes header = {0x00, 0x00, 0x04, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00};
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 9), header);
    double stamp = 45413.5;
    EXPECT_EQ(std::memcmp(&bytes[9], &stamp, 8), 0);
    // Entry 1 at 43..68: length 7, the name zero-padded to 16 bytes, offset 0x48 = 72, size 4 and
    // a final zero byte.
    Bytes entry = {0x07, 'C', 'o', 'm', 'm',  'a', 'n', 'd', 0,    0, 0, 0, 0,
                   0,    0,   0,   0,   0x48, 0,   0,   0,   0x04, 0, 0, 0, 0x00};
    EXPECT_EQ(Bytes(bytes.begin() + 43, bytes.begin() + 69), entry);

    BoardHeader decoded = DecodeBoardHeader(bytes);
    EXPECT_EQ(decoded.boardSize, 1024);
    EXPECT_EQ(decoded.count, 2);
    EXPECT_EQ(decoded.stamp, 45413.5);
}

TEST(BoardLayout, DecodesASoundDirectoryAsWritten) {
    BoardDirectory directory = DecodeBoardDirectory(SoundBoard());
    EXPECT_EQ(directory.boardSize, 1024);
    EXPECT_EQ(directory.stamp, 45413.5);
    ASSERT_EQ(directory.entries.size(), 2u);
    // The fifth field reads back as the value size (3 and 4), though SoundBoard wrote 0 there.
    EXPECT_EQ(directory.entries[0], (TMParams{"UPS", 69, 3, 0, 3}));
    EXPECT_EQ(directory.entries[1], (TMParams{"Command", 72, 4, 0, 4}));
}

TEST(BoardLayout, LongNamesAreCutWhenWritten) {
    Bytes bytes(1024, 0);
    // A 19-character name is cut to its first 16, with the length byte set to 16, and the fourth
    // field lands in the entry's last byte at 17 + 25.
    WriteBoardEntry(bytes, 0, TMParams{"ABCDEFGHIJKLMNOPQRS", 43, 0, 7, 0});
    EXPECT_EQ(bytes[17], 16);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[18]), 16), "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(bytes[17 + 25], 7);
}

// Damaged or hostile boards: what the decoder must make of each.
TEST(BoardLayout, DecoderMakesEveryDamagedBoardSafe) {
    struct Case {
        const char* what;
        size_t length;  // bytes at hand (the sound board cut or padded)
        std::function<void(Bytes&)> damage;
        // Claimed sizes are clamped to the bytes at hand (1 << 30 in 200 bytes gives 200, 1024 in
        // 10 bytes gives 10); a negative size leaves just the 17-byte header.
        int32_t boardSize;
        // The decoder keeps no more entries than fit between byte 17 and the board's end: a count
        // of INT32_MAX in 1024 bytes keeps 38, since 17 + 38 * 26 = 1005 and a 39th would end at
        // 1031. A negative count keeps none.
        size_t entries;
        // The first entry's name, offset and size after decoding (when there is one).
        std::string name;
        // An entry whose value is not wholly inside the board keeps its name but reads back with
        // offset and size 0, as when size 71 cuts the "UPS" value at 69..71. A value ending
        // exactly at 1024 (offset 1021, size 3) is kept.
        int32_t offset;
        int32_t size;
    } cases[] = {
        {"sound", 1024, [](Bytes&) {}, 1024, 2, "UPS", 69, 3},
        {"shorter than a header", 10, [](Bytes&) {}, 10, 0, "", 0, 0},
        {"negative count", 1024, [](Bytes& b) { PutInt32(b, 5, -5); }, 1024, 0, "", 0, 0},
        {"huge count", 1024, [](Bytes& b) { PutInt32(b, 5, INT32_MAX); }, 1024, 38, "UPS", 69, 3},
        {"count past the bytes at hand", 100, [](Bytes&) {}, 100, 2, "UPS", 69, 3},
        {"size beyond the bytes", 200, [](Bytes& b) { PutInt32(b, 1, 1 << 30); }, 200, 2, "UPS", 69,
         3},
        {"negative size", 1024, [](Bytes& b) { PutInt32(b, 1, -1024); }, 17, 0, "", 0, 0},
        {"size too small for the values", 1024, [](Bytes& b) { PutInt32(b, 1, 71); }, 71, 2, "UPS",
         0, 0},
        {"name length over 16", 1024, [](Bytes& b) { b[EntryAt(0)] = 200; }, 1024, 2,
         std::string("UPS\0\0\0\0\0\0\0\0\0\0\0\0\0", 16), 69, 3},
        {"negative offset", 1024, [](Bytes& b) { PutInt32(b, EntryAt(0) + 17, -69); }, 1024, 2,
         "UPS", 0, 0},
        {"negative value size", 1024, [](Bytes& b) { PutInt32(b, EntryAt(0) + 21, -3); }, 1024, 2,
         "UPS", 0, 0},
        {"value past the end", 1024, [](Bytes& b) { PutInt32(b, EntryAt(0) + 17, 1022); }, 1024, 2,
         "UPS", 0, 0},
        {"offset and size overflowing", 1024,
         [](Bytes& b) {
             // The 32-bit sum of these two would overflow, and the entry is zeroed like any other
             // that is out of range.
             PutInt32(b, EntryAt(0) + 17, INT32_MAX);
             PutInt32(b, EntryAt(0) + 21, INT32_MAX);
         },
         1024, 2, "UPS", 0, 0},
        {"value ending exactly at the end", 1024,
         [](Bytes& b) { PutInt32(b, EntryAt(0) + 17, 1021); }, 1024, 2, "UPS", 1021, 3},
    };
    for (const auto& c : cases) {
        Bytes bytes = SoundBoard();
        // Cutting or zero-padding the sound board before the damage lets lengths under 1024 test
        // clamping to the bytes at hand.
        bytes.resize(c.length, 0);
        c.damage(bytes);
        BoardDirectory directory = DecodeBoardDirectory(bytes);
        EXPECT_EQ(directory.boardSize, c.boardSize) << c.what;
        ASSERT_EQ(directory.entries.size(), c.entries) << c.what;
        if (c.entries == 0)
            continue;
        EXPECT_EQ(directory.entries[0].name, c.name) << c.what;
        EXPECT_EQ(directory.entries[0].offset, c.offset) << c.what;
        EXPECT_EQ(directory.entries[0].size, c.size) << c.what;
    }
}

// A board is sound only as every change leaves it; anything else was damaged by another process.
TEST(BoardLayout, SoundnessAcceptsOnlyTheLayoutEveryChangeLeaves) {
    struct Case {
        const char* what;
        size_t length;
        std::function<void(Bytes&)> change;
        // Count 39 fails because 17 + 39 * 26 = 1031 passes 1024. A first offset of 70 leaves a
        // gap after the directory, and a second offset of 69 overlaps "UPS". A "Command" size of
        // 952 ends exactly at 1024 (72 + 952), while 953 runs one byte past it.
        bool sound;
    } cases[] = {
        {"as written", 1024, [](Bytes&) {}, true},
        {"empty", 1024, [](Bytes& b) { PutInt32(b, 5, 0); }, true},
        {"last value ending at the end", 1024, [](Bytes& b) { PutInt32(b, EntryAt(1) + 21, 952); },
         true},
        {"shorter than a header", 10, [](Bytes&) {}, false},
        {"board size larger than the bytes", 1024, [](Bytes& b) { PutInt32(b, 1, 2048); }, false},
        {"board size smaller than the bytes", 1024, [](Bytes& b) { PutInt32(b, 1, 512); }, false},
        {"negative count", 1024, [](Bytes& b) { PutInt32(b, 5, -1); }, false},
        {"count beyond the room", 1024, [](Bytes& b) { PutInt32(b, 5, 39); }, false},
        {"name length over 16", 1024, [](Bytes& b) { b[EntryAt(0)] = 17; }, false},
        {"a gap before the first value", 1024, [](Bytes& b) { PutInt32(b, EntryAt(0) + 17, 70); },
         false},
        {"values out of order", 1024, [](Bytes& b) { PutInt32(b, EntryAt(1) + 17, 69); }, false},
        {"negative value size", 1024, [](Bytes& b) { PutInt32(b, EntryAt(1) + 21, -1); }, false},
        {"value past the end", 1024, [](Bytes& b) { PutInt32(b, EntryAt(1) + 21, 953); }, false},
        {"value size overflowing", 1024, [](Bytes& b) { PutInt32(b, EntryAt(1) + 21, INT32_MAX); },
         false},
    };
    for (const auto& c : cases) {
        Bytes bytes = SoundBoard();
        bytes.resize(c.length, 0);
        c.change(bytes);
        EXPECT_EQ(BoardIsSound(bytes), c.sound) << c.what;
    }
}

// Any bytes at all: everything decoded stays inside the board, the board inside the bytes.
TEST(BoardLayout, DecoderKeepsRandomBytesInBounds) {
    // A fixed seed gives every run the same 2000 boards, so a failing round number can be
    // replayed.
    std::mt19937 random(20240501);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<size_t> length(0, 600);
    // Near-plausible numbers, so half the boards get past the early checks: board sizes from -40
    // to 700, counts from -2 to 35 after / 20, value sizes from -10 to 175 after / 4.
    std::uniform_int_distribution<int32_t> small(-40, 700);
    for (int round = 0; round < 2000; ++round) {
        Bytes bytes(length(random));
        for (auto& b : bytes)
            b = static_cast<uint8_t>(byte(random));
        // Half the rounds get plausible numbers, which reach the deeper checks.
        if (round % 2 == 0 && bytes.size() >= 17) {
            PutInt32(bytes, 1, small(random));
            PutInt32(bytes, 5, small(random) / 20);
            // Every entry slot the bytes can hold is filled, including slots beyond the count.
            for (size_t e = 0; EntryAt(e) + 26 <= bytes.size(); ++e) {
                PutInt32(bytes, EntryAt(e) + 17, small(random));
                PutInt32(bytes, EntryAt(e) + 21, small(random) / 4);
            }
        }
        BoardDirectory directory = DecodeBoardDirectory(bytes);
        ASSERT_LE(static_cast<size_t>(directory.boardSize), bytes.size()) << round;
        // A board size under 17 is raised to 17 here, so an empty directory always passes.
        ASSERT_LE(17 + 26 * directory.entries.size(),
                  static_cast<size_t>(std::max(directory.boardSize, 17)))
            << round;
        for (const auto& entry : directory.entries) {
            ASSERT_LE(entry.name.size(), 16u) << round;
            ASSERT_GE(entry.offset, 0) << round;
            ASSERT_GE(entry.size, 0) << round;
            // The sum is widened to 64 bits so that offset + size cannot overflow in the check
            // itself.
            ASSERT_LE(int64_t{entry.offset} + entry.size, directory.boardSize) << round;
        }
    }
}

}  // namespace
}  // namespace qv
