#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qv {

// The board's bytes, all integers little-endian:
//   0  busy (1 byte)     1  board size (int32)     5  count N (int32)
//   9  change stamp (IEEE double, days since 30 December 1899, local time)
//   17 N directory entries of 26 bytes, in the order the parameters were added
//   then the values, packed in directory order.
// Directory entry: name length (1), name (16, zero padded), value offset from the start of the
// board (int32), value size (int32), kind (1).
inline constexpr int kBoardHeaderSize = 17;
inline constexpr int kBoardEntrySize = 26;
inline constexpr int kBoardNameLength = 16;
inline constexpr int kBoardDefaultSize = 1024;
inline constexpr size_t kBoardBusyOffset = 0;
inline constexpr size_t kBoardStampOffset = 9;

// One directory entry as a process holds it.
struct TMParams {
    std::string name;
    int32_t offset = 0;
    int32_t size = 0;
    uint8_t kind = 0;
    // The size before the change in progress; only a rebuild looks at it.
    int32_t previousSize = 0;

    friend bool operator==(const TMParams&, const TMParams&) = default;
};

// The header fields exactly as they stand (a corrupt board included).
struct BoardHeader {
    uint8_t busy = 0;
    int32_t boardSize = 0;
    int32_t count = 0;
    double stamp = 0;
};

// A directory that is safe to act on: every value lies inside the board, the board inside the
// bytes it was read from.
struct BoardDirectory {
    int32_t boardSize = 0;
    double stamp = 0;
    std::vector<TMParams> entries;
};

// Reads the header; bytes shorter than the header give zeros.
BoardHeader DecodeBoardHeader(std::span<const uint8_t> bytes);

// Reads the directory from any bytes, the board of a hostile or crashed peer included. The board
// size is brought into [header size, bytes.size()], the count into what that size can hold,
// name lengths to at most 16; an entry whose value does not lie inside the board keeps its name
// with an empty value.
BoardDirectory DecodeBoardDirectory(std::span<const uint8_t> bytes);

// Whether the bytes hold a board as every change leaves it: its board size that of the bytes, a
// count that fits, names of at most 16 characters, and the values packed from the end of the
// directory in its order. A board that is not was damaged by another process.
bool BoardIsSound(std::span<const uint8_t> bytes);

double ReadBoardStamp(std::span<const uint8_t> bytes);
// Writes board size, count and stamp; leaves the busy byte alone.
void WriteBoardHeader(std::span<uint8_t> bytes, int32_t boardSize, int32_t count, double stamp);
// Writes entry `index` of the directory; the bytes must hold it.
void WriteBoardEntry(std::span<uint8_t> bytes, size_t index, const TMParams& entry);

}  // namespace qv
