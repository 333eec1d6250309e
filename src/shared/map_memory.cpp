#include "shared/map_memory.h"

#include "platform/file_io.h"
#include "shared/date_time.h"
#include "shared/text.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <utility>

namespace qv {

namespace {

// A holder that keeps the busy byte longer than this has died with it: take the byte over.
constexpr auto kBusyTakeOver = std::chrono::seconds(2);
constexpr auto kBusyRetry = std::chrono::milliseconds(1);
// Changes closer together than the clock's resolution still need distinct stamps; within this
// window a new stamp steps just past the one on the board instead of repeating it.
constexpr double kStampWindowDays = 1.0 / 86400.0;

bool SameStamp(double a, double b) {
    return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

std::string_view CutName(std::string_view name) {
    return name.substr(0, kBoardNameLength);
}

// The busy byte at offset 0 is the lock between processes: taken by changing it from 0 to 1
// with one atomic compare-and-exchange, released by writing 0 on every path.
bool TryTakeBusy(std::span<uint8_t> board) {
    static_assert(std::atomic_ref<uint8_t>::is_always_lock_free);
    uint8_t expected = 0;
    return std::atomic_ref<uint8_t>(board[kBoardBusyOffset])
        .compare_exchange_strong(expected, 1, std::memory_order_acquire);
}

void FreeBusy(std::span<uint8_t> board) {
    std::atomic_ref<uint8_t>(board[kBoardBusyOffset]).store(0, std::memory_order_release);
}

}  // namespace

// Waits for the busy byte, taking it over after a bounded wait.
class TMapMemory::BusyLock {
  public:
    explicit BusyLock(std::span<uint8_t> board) : m_board(board) {
        auto deadline = std::chrono::steady_clock::now() + kBusyTakeOver;
        while (!TryTakeBusy(board)) {
            if (std::chrono::steady_clock::now() >= deadline) {
                m_tookOver = true;
                return;
            }
            std::this_thread::sleep_for(kBusyRetry);
        }
    }
    ~BusyLock() { FreeBusy(m_board); }
    BusyLock(const BusyLock&) = delete;
    BusyLock& operator=(const BusyLock&) = delete;

    bool TookOver() const { return m_tookOver; }

  private:
    std::span<uint8_t> m_board;
    bool m_tookOver = false;
};

// One operation's frame: its accesses guarded against a truncated board, and the busy byte
// taken unless a hold has it already.
class TMapMemory::Access {
  public:
    explicit Access(const TMapMemory& board) : m_guard(board.m_memory) {
        if (board.m_holdDepth == 0)
            m_lock.emplace(board.Board());
    }

    bool TookOver() const { return m_lock && m_lock->TookOver(); }

  private:
    SharedMemory::Guard m_guard;
    std::optional<BusyLock> m_lock;  // ends before the guard
};

TMapMemory::TMapMemory(const Clock& clock) : m_clock(clock) {}

// Closing leaves the busy byte alone unless a hold of this process has it: clearing it would
// release another process in the middle of its change.
TMapMemory::~TMapMemory() {
    Close();
}

void TMapMemory::SetHandle(const std::string& name) {
    if (name == m_handle)
        return;
    Close();
    if (!name.empty())
        Open(name, SharedMemory::Mode::OpenOrCreate);
}

bool TMapMemory::SetHandleIfHeld(const std::string& name) {
    if (name == m_handle)
        return m_memory.IsOpen();
    Close();
    return !name.empty() && Open(name, SharedMemory::Mode::OpenExisting);
}

void TMapMemory::KeepHandle(const std::string& name) {
    if (name == m_handle && Intact())
        return;
    Close();
    if (!name.empty())
        Open(name, SharedMemory::Mode::Keep);
}

bool TMapMemory::Intact() const {
    return m_memory.Intact();
}

void TMapMemory::SetSizeMapFile(int size) {
    if (!m_memory.IsOpen())
        m_sizeMapFile = size;
}

bool TMapMemory::Open(const std::string& name, SharedMemory::Mode mode) {
    auto initialise = [this](std::span<uint8_t> bytes) {
        if (bytes.size() < kBoardHeaderSize)
            return;
        bytes[kBoardBusyOffset] = 0;
        WriteBoardHeader(bytes, m_sizeMapFile, 0, DaysSinceEpoch(m_clock.Now()));
    };
    // A negative size gives a size the system refuses, which it reports.
    auto size = static_cast<size_t>(static_cast<int64_t>(m_sizeMapFile));
    switch (m_memory.Open(name, size, mode, initialise)) {
        case SharedMemory::Result::Absent:
            return false;
        case SharedMemory::Result::OpenError:
            throw BoardError(kBoardOpenError + m_memory.Error());
        case SharedMemory::Result::MapError:
            throw BoardError(kBoardMapError + m_memory.Error());
        case SharedMemory::Result::Created:
        case SharedMemory::Result::Adopted:
            break;
    }
    if (m_memory.Bytes().size() < kBoardHeaderSize) {
        m_memory.Close();
        throw BoardError(kBoardMapError + SystemMessage(EINVAL));
    }
    m_handle = name;
    // The directory is read by the first operation, under the busy byte: opening never waits.
    SharedMemory::Guard guard(m_memory);
    m_stamp = ReadBoardStamp(Board());
    m_directoryUnread = true;
    return true;
}

void TMapMemory::Close() {
    if (m_holdDepth > 0 && Usable()) {
        SharedMemory::Guard guard(m_memory);
        FreeBusy(Board());
    }
    m_holdDepth = 0;
    m_busySince.reset();
    m_memory.Close();
    m_handle.clear();
    m_params.clear();
    m_stamp = 0;
    m_directoryUnread = false;
    m_count = 0;
    m_boardSize = 0;
}

std::span<uint8_t> TMapMemory::Board() const {
    return m_memory.Bytes();
}

bool TMapMemory::Modified() const {
    if (!Usable())
        return false;
    // No lock: a torn or stale read only moves the next look by one tick.
    SharedMemory::Guard guard(m_memory);
    return !SameStamp(ReadBoardStamp(Board()), m_stamp);
}

bool TMapMemory::TakeOthersChange() {
    bool takenIn = std::exchange(m_othersChanged, false);
    return Modified() || takenIn;
}

void TMapMemory::Refresh() {
    bool changed = !SameStamp(ReadBoardStamp(Board()), m_stamp);
    if (changed)
        m_othersChanged = true;
    if (changed || m_directoryUnread)
        ReloadDirectory();
}

void TMapMemory::ReloadDirectory() {
    m_directoryUnread = false;
    BoardDirectory directory = DecodeBoardDirectory(Board());
    m_boardSize = directory.boardSize;
    m_stamp = directory.stamp;
    m_params = std::move(directory.entries);
    m_count = m_params.size();
}

int TMapMemory::Find(std::string_view name) const {
    std::string_view cut = CutName(name);
    for (size_t i = 0; i < m_params.size(); ++i) {
        if (IEquals(m_params[i].name, cut))
            return static_cast<int>(i);
    }
    return -1;
}

int64_t TMapMemory::UsedBytes(size_t count) const {
    int64_t used = kBoardHeaderSize + static_cast<int64_t>(count) * kBoardEntrySize;
    for (const auto& param : m_params)
        used += param.size;
    return used;
}

double TMapMemory::NextStamp() const {
    double now = DaysSinceEpoch(m_clock.Now());
    double onBoard = ReadBoardStamp(Board());
    if (std::isfinite(onBoard) && now <= onBoard && onBoard - now < kStampWindowDays) {
        return std::nextafter(onBoard, std::numeric_limits<double>::infinity());
    }
    return now;
}

void TMapMemory::RebuildBoard(Carry carry) {
    auto board = Board().first(static_cast<size_t>(m_boardSize));
    const std::vector<uint8_t> scratch(board.begin(), board.end());
    const size_t count = m_params.size();
    int64_t position = kBoardHeaderSize + static_cast<int64_t>(count) * kBoardEntrySize;
    for (size_t i = 0; i < count; ++i) {
        TMParams& param = m_params[i];
        // An entry added since the last reload or rebuild has no value yet.
        if (carry == Carry::Unchanged && i >= m_count)
            continue;
        // Only a corrupt board (values adding up past its end) can get here.
        if (position + param.size > m_boardSize)
            param.size = 0;
        bool copy = param.size != 0 && (carry == Carry::All || param.size == param.previousSize);
        // A value whose size changed leaves a gap of its new size for the writer to fill.
        if (copy) {
            std::memcpy(&board[static_cast<size_t>(position)],
                        &scratch[static_cast<size_t>(param.offset)],
                        static_cast<size_t>(param.size));
        }
        position += param.size;
    }
    m_stamp = NextStamp();
    m_count = count;
    WriteBoardHeader(board, m_boardSize, static_cast<int32_t>(count), m_stamp);
    int32_t offset = kBoardHeaderSize + static_cast<int32_t>(count) * kBoardEntrySize;
    for (size_t i = 0; i < count; ++i) {
        m_params[i].offset = offset;
        offset += m_params[i].size;
        WriteBoardEntry(board, i, m_params[i]);
    }
}

bool TMapMemory::AddParam(std::string_view name, uint8_t kind) {
    if (!Usable() || name.empty())
        return false;
    Access access(*this);
    Refresh();
    if (Find(name) >= 0)
        return false;
    if (UsedBytes(m_params.size() + 1) >= m_boardSize)
        return false;
    for (auto& param : m_params)
        param.previousSize = param.size;
    m_params.push_back(TMParams{std::string(CutName(name)), 0, 0, kind, 0});
    RebuildBoard(Carry::Unchanged);
    return true;
}

bool TMapMemory::WriteParam(std::string_view name, const void* data, int size) {
    if (!Usable() || size < 0 || (size > 0 && !data))
        return false;
    Access access(*this);
    Refresh();
    int64_t used = UsedBytes(m_params.size());
    if (used >= m_boardSize)
        return false;
    int index = Find(name);
    if (index < 0)
        return false;
    TMParams& target = m_params[static_cast<size_t>(index)];
    // A value that would pass the end of the board is refused whole.
    if (used - target.size + size > m_boardSize)
        return false;
    for (auto& param : m_params)
        param.previousSize = param.size;
    target.size = size;
    RebuildBoard(Carry::Unchanged);
    if (size > 0)
        std::memcpy(&Board()[static_cast<size_t>(target.offset)], data, static_cast<size_t>(size));
    return true;
}

bool TMapMemory::WriteParam(std::string_view name, std::string_view bytes) {
    if (bytes.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
        return false;
    return WriteParam(name, bytes.data(), static_cast<int>(bytes.size()));
}

std::optional<std::string> TMapMemory::ReadParam(std::string_view name) {
    if (!Usable())
        return std::nullopt;
    Access access(*this);
    Refresh();
    int index = Find(name);
    if (index < 0)
        return std::nullopt;
    const TMParams& param = m_params[static_cast<size_t>(index)];
    if (param.size == 0)
        return std::nullopt;
    auto value =
        Board().subspan(static_cast<size_t>(param.offset), static_cast<size_t>(param.size));
    return std::string(value.begin(), value.end());
}

int TMapMemory::ParamSize(std::string_view name) {
    if (!Usable())
        return 0;
    Access access(*this);
    Refresh();
    int index = Find(name);
    return index < 0 ? 0 : m_params[static_cast<size_t>(index)].size;
}

bool TMapMemory::DeleteParam(std::string_view name) {
    if (!Usable())
        return false;
    Access access(*this);
    Refresh();
    if (int index = Find(name); index >= 0)
        m_params.erase(m_params.begin() + index);
    RebuildBoard(Carry::All);
    return true;
}

std::vector<std::string> TMapMemory::ParamNames() {
    if (!Usable())
        return {};
    Access access(*this);
    Refresh();
    std::vector<std::string> names;
    for (const auto& param : m_params)
        names.push_back(param.name);
    return names;
}

std::vector<uint8_t> TMapMemory::Snapshot() {
    if (!Usable())
        return {};
    Access access(*this);
    Refresh();
    std::vector<uint8_t> bytes(Board().begin(), Board().end());
    bytes[kBoardBusyOffset] = access.TookOver() ? 1 : 0;
    return bytes;
}

bool TMapMemory::Sound() {
    if (!Usable())
        return false;
    Access access(*this);
    return BoardIsSound(Board());
}

void TMapMemory::Renew() {
    if (!Usable())
        return;
    Access access(*this);
    auto board = Board();
    std::fill(board.begin() + kBoardHeaderSize, board.end(), uint8_t{0});
    m_params.clear();
    m_count = 0;
    m_directoryUnread = false;
    m_boardSize = static_cast<int32_t>(std::min<size_t>(board.size(), INT32_MAX));
    m_stamp = NextStamp();
    WriteBoardHeader(board, m_boardSize, 0, m_stamp);
}

bool TMapMemory::TryHold(std::chrono::steady_clock::time_point now) {
    if (!Usable())
        return false;
    if (m_holdDepth > 0) {
        ++m_holdDepth;
        return true;
    }
    SharedMemory::Guard guard(m_memory);
    if (!TryTakeBusy(Board())) {
        if (!m_busySince)
            m_busySince = now;
        if (now - *m_busySince < kBusyTakeOver)
            return false;
    }
    m_busySince.reset();
    m_holdDepth = 1;
    return true;
}

void TMapMemory::ReleaseHold() {
    if (m_holdDepth == 0 || --m_holdDepth > 0 || !Usable())
        return;
    SharedMemory::Guard guard(m_memory);
    FreeBusy(Board());
}

}  // namespace qv
