#pragma once

#include "platform/clock.h"
#include "platform/shared_memory.h"
#include "shared/board_layout.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The board can be neither opened nor mapped; the message is the system's own text.
class BoardError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char* kBoardOpenError = "Ошибка открытия Файла Памяти: ";
inline constexpr const char* kBoardMapError = "Ошибка отображения Файла Памяти: ";

// The shared-memory parameter board through which the service and the manager exchange short
// named values. Every operation takes the board's busy byte for its whole duration (waiting for
// it, unless a BoardHold has it already), reloads this process's copy of the directory when
// another process has changed the board, and rewrites the directory and the values after each
// change. Every access stays inside the mapped bytes, and a board truncated by another process
// reads as zeros instead of killing this one: the operation's result is then void, Intact()
// turns false and every later operation fails until the board is opened again. One thread at a
// time may use an instance.
class TMapMemory {
  public:
    explicit TMapMemory(const Clock& clock);
    ~TMapMemory();
    TMapMemory(const TMapMemory&) = delete;
    TMapMemory& operator=(const TMapMemory&) = delete;

    // A different name closes the open board; a non-empty one then opens that board, creating
    // it when no process holds it. Throws BoardError when it can be neither opened nor mapped.
    void SetHandle(const std::string& name);
    // Like SetHandle, but adopts the board only when another process holds it; returns whether
    // a board is open. Never creates one.
    bool SetHandleIfHeld(const std::string& name);
    // The service's open: keeps the board open under `name` while it is intact; otherwise opens
    // it as its keeper, which makes it exclusively and replaces a board of another user, of a
    // wider mode or group, or kept locked by another process (SharedMemory::Mode::Keep). Throws
    // BoardError.
    void KeepHandle(const std::string& name);
    // The board is open, still reachable by its name, of the size it had when it was opened, and
    // no access has found it truncated.
    bool Intact() const;
    const std::string& Handle() const { return m_handle; }

    // The size of a board this instance creates; ignored while a board is open.
    void SetSizeMapFile(int size);
    int SizeMapFile() const { return m_sizeMapFile; }

    // The board's change stamp differs from the one this process last wrote or read.
    bool Modified() const;
    // Whether another process changed the board since the last call: Modified, or a change an
    // operation of this process took in on its way (which Modified no longer shows). A consumer
    // that also writes the board asks this, so a post that lands just before one of its own
    // writes is not passed over.
    bool TakeOthersChange();

    // Each operation gives false, 0, nothing or an empty list when no board is open.
    // Adds a parameter without value at the end of the directory; a name is cut to 16 characters.
    bool AddParam(std::string_view name, uint8_t kind);
    // Replaces the value; false when the parameter is missing, the board is full or the value
    // would not fit.
    bool WriteParam(std::string_view name, const void* data, int size);
    bool WriteParam(std::string_view name, std::string_view bytes);
    // The whole value; nothing when the parameter is missing or its value is empty.
    std::optional<std::string> ReadParam(std::string_view name);
    int ParamSize(std::string_view name);
    // Removes the parameter if it exists and rewrites the board in every case.
    bool DeleteParam(std::string_view name);
    std::vector<std::string> ParamNames();
    // A copy of the whole board taken under the busy byte, that byte shown as it was found.
    std::vector<uint8_t> Snapshot();
    // Whether header and directory are as every change leaves them (BoardIsSound); false when
    // no board is open.
    bool Sound();
    // Starts the board afresh where it is: no parameters, a new change stamp.
    void Renew();

    // The busy byte held across several operations; see BoardHold.
    bool TryHold(std::chrono::steady_clock::time_point now);
    void ReleaseHold();

  private:
    class BusyLock;
    class Access;
    enum class Carry {
        All,        // after a delete: every remaining value moves to its new place
        Unchanged,  // after an add or a write: only values whose size has not changed
    };

    bool Open(const std::string& name, SharedMemory::Mode mode);
    void Close();
    // Open and not found truncated: the bytes are the board's.
    bool Usable() const { return m_memory.IsOpen() && !m_memory.Faulted(); }
    std::span<uint8_t> Board() const;
    // Reloads the directory when another process has changed the board since we last looked.
    void Refresh();
    void ReloadDirectory();
    void RebuildBoard(Carry carry);
    double NextStamp() const;
    int Find(std::string_view name) const;
    // Header, directory of `count` entries and all values, in bytes.
    int64_t UsedBytes(size_t count) const;

    const Clock& m_clock;
    std::string m_handle;
    int m_sizeMapFile = kBoardDefaultSize;
    SharedMemory m_memory;
    std::vector<TMParams> m_params;
    double m_stamp = 0;
    bool m_othersChanged = false;    // by an operation's reload, since TakeOthersChange
    bool m_directoryUnread = false;  // opened without the busy byte: the first operation reads it
    size_t m_count = 0;
    int32_t m_boardSize = 0;
    int m_holdDepth = 0;
    // When a hold first found the busy byte taken, for the tries since.
    std::optional<std::chrono::steady_clock::time_point> m_busySince;
};

// Holds the busy byte for a run of operations, which other processes then see as one change;
// the operations inside take no lock of their own. One try, no wait: a process that must never
// stop (the service) skips its board work while another process holds the byte and tries again
// at its next tick, and takes over a byte that its tries have found held for 2 s, as a process
// that died holding it leaves it. Holds nest.
class BoardHold {
  public:
    BoardHold(TMapMemory& board, std::chrono::steady_clock::time_point now)
        : m_board(board), m_held(board.TryHold(now)) {}
    ~BoardHold() {
        if (m_held)
            m_board.ReleaseHold();
    }
    BoardHold(const BoardHold&) = delete;
    BoardHold& operator=(const BoardHold&) = delete;

    explicit operator bool() const { return m_held; }

  private:
    TMapMemory& m_board;
    bool m_held;
};

}  // namespace qv
