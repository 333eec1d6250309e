/*
 * Reads and writes the board's header and directory, byte by byte in little-endian order whatever
 * the host's order. The decoder clamps every field to what the given bytes can hold, so even a
 * damaged board yields a directory whose values lie inside it. BoardIsSound instead rejects any
 * board not in the exact packed form. The writers lay down the fields the readers decode.
 */
#include "shared/board_layout.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace qv {

namespace {

// Field offsets. The size sits at 1 and the count at 5. Inside an entry, the length byte and the
// 16-byte name come first, so offset is at 17, size at 21 and kind at 25.
constexpr size_t kSizeOffset = 1;
constexpr size_t kCountOffset = 5;
constexpr size_t kEntryOffsetField = 17;
constexpr size_t kEntrySizeField = 21;
constexpr size_t kEntryKindField = 25;

// Byte i fills bits 8i and up: bytes 0x10, 0x27 at width 2 give 0x2710 = 10000.
uint64_t ReadLittleEndian(std::span<const uint8_t> bytes, size_t at, size_t width) {
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i)
        value |= uint64_t{bytes[at + i]} << (8 * i);
    return value;
}

void WriteLittleEndian(std::span<uint8_t> bytes, size_t at, size_t width, uint64_t value) {
    for (size_t i = 0; i < width; ++i)
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Read as signed, so 0xFFFFFFFF comes back as -1 and the range checks can catch negative values.
int32_t ReadInt32(std::span<const uint8_t> bytes, size_t at) {
    return static_cast<int32_t>(static_cast<uint32_t>(ReadLittleEndian(bytes, at, 4)));
}

void WriteInt32(std::span<uint8_t> bytes, size_t at, int32_t value) {
    WriteLittleEndian(bytes, at, 4, static_cast<uint32_t>(value));
}

// Entry 2 starts at 17 + 2 * 26 = 69.
size_t EntryStart(size_t index) {
    return kBoardHeaderSize + index * static_cast<size_t>(kBoardEntrySize);
}

}  // namespace

BoardHeader DecodeBoardHeader(std::span<const uint8_t> bytes) {
    if (bytes.size() < kBoardHeaderSize)
        return {};
    return BoardHeader{bytes[kBoardBusyOffset], ReadInt32(bytes, kSizeOffset),
                       ReadInt32(bytes, kCountOffset), ReadBoardStamp(bytes)};
}

BoardDirectory DecodeBoardDirectory(std::span<const uint8_t> bytes) {
    BoardDirectory directory;
    // Bytes shorter than the header give no entries, and the board size reports their length.
    if (bytes.size() < kBoardHeaderSize) {
        directory.boardSize = static_cast<int32_t>(bytes.size());
        return directory;
    }
    BoardHeader header = DecodeBoardHeader(bytes);
    // The cap at INT32_MAX keeps the board size within int32. Example: a header size of 5000 over
    // 1024 bytes becomes 1024, room = (1024 - 17) / 26 = 38, and a stored count of 100 becomes 38.
    int64_t available = static_cast<int64_t>(std::min<size_t>(bytes.size(), INT32_MAX));
    int64_t boardSize = std::clamp<int64_t>(header.boardSize, kBoardHeaderSize, available);
    int64_t room = (boardSize - kBoardHeaderSize) / kBoardEntrySize;
    int64_t count = std::clamp<int64_t>(header.count, 0, room);
    directory.boardSize = static_cast<int32_t>(boardSize);
    directory.stamp = header.stamp;
    directory.entries.reserve(static_cast<size_t>(count));
    for (size_t i = 0; i < static_cast<size_t>(count); ++i) {
        auto entry = bytes.subspan(EntryStart(i), kBoardEntrySize);
        TMParams param;
        // A length byte above 16 is cut to 16, so the name never reads into the offset field.
        size_t length = std::min<size_t>(entry[0], kBoardNameLength);
        param.name.assign(reinterpret_cast<const char*>(&entry[1]), length);
        param.offset = ReadInt32(entry, kEntryOffsetField);
        param.size = ReadInt32(entry, kEntrySizeField);
        param.kind = entry[kEntryKindField];
        // The sum is taken in 64 bits so offset + size cannot overflow. An entry found outside the
        // board keeps its place and name, which leaves later indexes unchanged.
        bool inside =
            param.offset >= 0 && param.size >= 0 && int64_t{param.offset} + param.size <= boardSize;
        if (!inside)
            param.offset = param.size = 0;
        // previousSize starts equal to size, so a decoded entry shows no change in progress.
        param.previousSize = param.size;
        directory.entries.push_back(std::move(param));
    }
    return directory;
}

bool BoardIsSound(std::span<const uint8_t> bytes) {
    BoardHeader header = DecodeBoardHeader(bytes);
    // The stored size must equal the byte count exactly; fitting inside is not enough.
    if (bytes.size() < kBoardHeaderSize || header.boardSize < kBoardHeaderSize ||
        static_cast<size_t>(header.boardSize) != bytes.size()) {
        return false;
    }
    if (header.count < 0 || header.count > (header.boardSize - kBoardHeaderSize) / kBoardEntrySize)
        return false;
    // The first value must start right after the directory, and each later one right after the one
    // before. With count 2 the first starts at 17 + 52 = 69; sizes 4 and 8 put the second at 73,
    // ending at 81. Any gap, overlap or change of order fails.
    int64_t position = kBoardHeaderSize + int64_t{header.count} * kBoardEntrySize;
    for (size_t i = 0; i < static_cast<size_t>(header.count); ++i) {
        auto entry = bytes.subspan(EntryStart(i), kBoardEntrySize);
        int32_t offset = ReadInt32(entry, kEntryOffsetField);
        int32_t size = ReadInt32(entry, kEntrySizeField);
        if (entry[0] > kBoardNameLength || offset != position || size < 0 ||
            position + size > header.boardSize) {
            return false;
        }
        position += size;
    }
    return true;
}

double ReadBoardStamp(std::span<const uint8_t> bytes) {
    // The stamp is stored as the raw 64 bits of the double and bit_cast back unchanged.
    return std::bit_cast<double>(ReadLittleEndian(bytes, kBoardStampOffset, 8));
}

void WriteBoardHeader(std::span<uint8_t> bytes, int32_t boardSize, int32_t count, double stamp) {
    WriteInt32(bytes, kSizeOffset, boardSize);
    WriteInt32(bytes, kCountOffset, count);
    WriteLittleEndian(bytes, kBoardStampOffset, 8, std::bit_cast<uint64_t>(stamp));
}

void WriteBoardEntry(std::span<uint8_t> bytes, size_t index, const TMParams& entry) {
    auto out = bytes.subspan(EntryStart(index), kBoardEntrySize);
    size_t length = std::min<size_t>(entry.name.size(), kBoardNameLength);
    // The entry is zeroed first, so the name's padding and any unwritten bytes are 0. A name
    // longer than 16 bytes is stored cut to 16.
    std::fill(out.begin(), out.end(), uint8_t{0});
    out[0] = static_cast<uint8_t>(length);
    std::memcpy(&out[1], entry.name.data(), length);
    WriteInt32(out, kEntryOffsetField, entry.offset);
    WriteInt32(out, kEntrySizeField, entry.size);
    out[kEntryKindField] = entry.kind;
}

}  // namespace qv
