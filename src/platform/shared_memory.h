#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace qv {

// A named block of memory shared between processes, mapped read/write. The object lives while
// at least one process holds it open; its contents do not survive the last holder, even when
// that holder was killed.
class SharedMemory {
  public:
    enum class Mode {
        OpenOrCreate,  // adopt the object when a process holds it, else start a new one
        OpenExisting,  // adopt the object only when a process holds it
        // The keeper's (the service's) open: a free name gets a new object, made exclusively.
        // An object that is not this user's, whose mode or group is wider than the board's, or
        // that another process keeps locked is removed and made anew; one of another size is
        // brought to `size` and started afresh.
        Keep,
    };
    enum class Result {
        Created,    // a new object, or one started afresh: the initialiser ran on its bytes
        Adopted,    // another process holds the object; it was mapped as it is
        Absent,     // OpenExisting and no process holds the object
        OpenError,  // the object could not be opened or created; Error() tells why
        MapError,   // the object could not be mapped; Error() tells why
    };
    // Fills a new object before any other process can see it.
    using Initialiser = std::function<void(std::span<uint8_t>)>;

    // While a Guard lives, this thread's accesses to the object's bytes survive the object
    // shrinking under them (another process truncated it): from the first access past its new
    // end the bytes read as zeros, no other process sees what is written, and Faulted() turns
    // true. A bus error outside every guard keeps its usual effect. Guards nest.
    class Guard {
      public:
        explicit Guard(const SharedMemory& memory);
        ~Guard();
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

        // What the bus-error handler looks at: the guarded bytes of this thread, innermost
        // first.
        struct Region {
            uint8_t* data;
            size_t size;
            std::atomic<bool>* faulted;
            Region* outer;
        };

      private:
        Region m_region;
    };

    SharedMemory() = default;
    ~SharedMemory();
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;

    // Opens the object `name` ("/QV_Manager"), closing the one held before; never follows a
    // symbolic link. A new object gets `size` bytes, mode 0660 and the group "quorvane" when
    // that group exists; an adopted one keeps the size its creator gave it. The adopting modes
    // take only an object of the service's user, of root or of this user.
    Result Open(const std::string& name, size_t size, Mode mode, const Initialiser& initialise);
    // Unmaps and closes; the last holder removes the object.
    void Close();

    bool IsOpen() const { return m_data != nullptr; }
    std::span<uint8_t> Bytes() const { return {m_data, m_size}; }
    // The system's message for the last failed Open.
    const std::string& Error() const { return m_error; }
    // A guarded access found the object truncated; the bytes are no longer shared.
    bool Faulted() const { return m_faulted.load(); }
    // Open, not faulted, still reachable by its name and of the size that was mapped.
    bool Intact() const;

  private:
    Result Fail(Result result, int error);
    // One round of Open, the board's group id given; nothing when the object changed under it
    // and a new round must start.
    std::optional<Result> TryOpen(const std::string& name, size_t size, Mode mode, unsigned group,
                                  const Initialiser& initialise);
    // Removes what sits under the name, for the keeper's next round to make its own object.
    std::optional<Result> Replace(const std::string& name);

    std::string m_name;
    int m_fd = -1;
    uint8_t* m_data = nullptr;
    size_t m_size = 0;
    std::string m_error;
    mutable std::atomic<bool> m_faulted{false};
};

}  // namespace qv
