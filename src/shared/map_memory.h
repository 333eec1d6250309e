#pragma once

#include "platform/clock.h"
#include "platform/shared_memory.h"
#include "shared/board_layout.h"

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
// named values. Every operation takes the board's busy byte for its whole duration, reloads this
// process's copy of the directory when another process has changed the board, and rewrites the
// directory and the values after each change. One thread at a time may use an instance.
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

  private:
    class BusyLock;
    enum class Carry {
        All,        // after a delete: every remaining value moves to its new place
        Unchanged,  // after an add or a write: only values whose size has not changed
    };

    bool Open(const std::string& name, SharedMemory::Mode mode);
    void Close();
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
    bool m_othersChanged = false;  // by an operation's reload, since TakeOthersChange
    size_t m_count = 0;
    int32_t m_boardSize = 0;
};

}  // namespace qv
