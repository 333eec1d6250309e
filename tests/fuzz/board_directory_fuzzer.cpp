// The shared-memory board as a hostile or crashed peer may leave it. The directory decoded from
// any bytes only names values inside the board, and a board found sound decodes as it stands;
// a process that adopts such a board reads it without going outside it, every change it makes
// leaves a well-formed board: values packed from 17 + 26 x N in directory order, all within the
// board size, and a board started afresh is sound.
//
// Input: the board's bytes (its busy byte is cleared, so that the adopting process need not wait
// for a holder that does not exist).

#include "fuzz/fuzz_check.h"
#include "platform/shared_memory.h"
#include "shared/board_layout.h"
#include "shared/map_memory.h"
#include "support/fake_clock.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace qv::fuzz {
namespace {

void CheckDirectory(std::span<const uint8_t> bytes, const BoardDirectory& directory) {
    if (bytes.size() < static_cast<size_t>(kBoardHeaderSize)) {
        QV_FUZZ_CHECK(directory.entries.empty());
        return;
    }
    QV_FUZZ_CHECK(directory.boardSize >= kBoardHeaderSize);
    QV_FUZZ_CHECK(static_cast<size_t>(directory.boardSize) <= bytes.size());
    int64_t directoryEnd =
        kBoardHeaderSize + static_cast<int64_t>(directory.entries.size()) * kBoardEntrySize;
    QV_FUZZ_CHECK(directoryEnd <= directory.boardSize);
    for (const TMParams& entry : directory.entries) {
        QV_FUZZ_CHECK(entry.name.size() <= static_cast<size_t>(kBoardNameLength));
        QV_FUZZ_CHECK(entry.offset >= 0 && entry.size >= 0);
        QV_FUZZ_CHECK(int64_t{entry.offset} + entry.size <= directory.boardSize);
        QV_FUZZ_CHECK(entry.previousSize == entry.size);
    }
    if (BoardIsSound(bytes)) {
        QV_FUZZ_CHECK(static_cast<size_t>(directory.boardSize) == bytes.size());
        QV_FUZZ_CHECK(static_cast<int64_t>(directory.entries.size()) ==
                      DecodeBoardHeader(bytes).count);
    }
}

// The layout every change leaves: values packed after the directory, in its order.
void CheckWellFormed(const std::vector<uint8_t>& bytes) {
    BoardHeader header = DecodeBoardHeader(bytes);
    QV_FUZZ_CHECK(header.busy == 0);
    QV_FUZZ_CHECK(header.boardSize >= kBoardHeaderSize &&
                  static_cast<size_t>(header.boardSize) <= bytes.size());
    BoardDirectory directory = DecodeBoardDirectory(bytes);
    QV_FUZZ_CHECK(static_cast<int64_t>(directory.entries.size()) == header.count);
    int64_t position = kBoardHeaderSize + int64_t{header.count} * kBoardEntrySize;
    for (const TMParams& entry : directory.entries) {
        QV_FUZZ_CHECK(entry.offset == position);
        position += entry.size;
    }
    QV_FUZZ_CHECK(position <= header.boardSize);
}

// The board of this process. The process number is written with a fixed width by a function
// outside the instrumented code, so that runs with the same seed take the same paths whatever
// the number.
std::string BoardName() {
    char name[32];
    std::snprintf(name, sizeof name, "/qv_fuzz_board_%010d", static_cast<int>(getpid()));
    return name;
}

// A process adopts the board and reads and changes it.
void AdoptAndChange(std::vector<uint8_t> bytes) {
    static const std::string name = BoardName();
    bytes[kBoardBusyOffset] = 0;
    SharedMemory peer;
    auto made = peer.Open(
        name, bytes.size(), SharedMemory::Mode::OpenOrCreate,
        [&](std::span<uint8_t> board) { std::copy(bytes.begin(), bytes.end(), board.begin()); });
    QV_FUZZ_CHECK(made == SharedMemory::Result::Created);

    test::FakeClock clock;
    TMapMemory board(clock);
    board.SetHandle(name);
    BoardDirectory directory = DecodeBoardDirectory(bytes);
    std::vector<std::string> names = board.ParamNames();
    QV_FUZZ_CHECK(names.size() == directory.entries.size());
    for (const std::string& param : names) {
        int size = board.ParamSize(param);
        auto value = board.ReadParam(param);
        QV_FUZZ_CHECK(value.has_value() == (size > 0));
        QV_FUZZ_CHECK(!value || value->size() == static_cast<size_t>(size));
    }

    const std::string text("T\r", 3);
    if (board.AddParam("UPS", 0)) {
        CheckWellFormed(board.Snapshot());
        if (board.WriteParam("UPS", text)) {
            QV_FUZZ_CHECK(board.ReadParam("UPS") == text);
            CheckWellFormed(board.Snapshot());
        }
    }
    QV_FUZZ_CHECK(board.DeleteParam(names.empty() ? "Command" : names.front()));
    CheckWellFormed(board.Snapshot());
    board.Renew();
    QV_FUZZ_CHECK(board.Sound());
    CheckWellFormed(board.Snapshot());
    board.SetHandle("");
    peer.Close();
}

}  // namespace
}  // namespace qv::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qv;
    std::span<const uint8_t> bytes(data, size);
    BoardHeader header = DecodeBoardHeader(bytes);
    if (size < static_cast<size_t>(kBoardHeaderSize))
        QV_FUZZ_CHECK(header.boardSize == 0 && header.count == 0);
    fuzz::CheckDirectory(bytes, DecodeBoardDirectory(bytes));

    std::vector<uint8_t> board(bytes.begin(), bytes.end());
    board.resize(std::max(board.size(), static_cast<size_t>(kBoardHeaderSize)));
    fuzz::AdoptAndChange(std::move(board));
    return 0;
}
