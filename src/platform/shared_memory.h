#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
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
    };
    enum class Result {
        Created,    // a new object: the initialiser ran on its zeroed bytes
        Adopted,    // another process holds the object; it was mapped as it is
        Absent,     // OpenExisting and no process holds the object
        OpenError,  // the object could not be opened or created; Error() tells why
        MapError,   // the object could not be mapped; Error() tells why
    };
    // Fills a new object before any other process can see it.
    using Initialiser = std::function<void(std::span<uint8_t>)>;

    SharedMemory() = default;
    ~SharedMemory();
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;

    // Opens the object `name` ("/QV_Manager"), closing the one held before. A new object gets
    // `size` bytes, mode 0660 and the group "quorvane" when that group exists; an adopted one
    // keeps the size its creator gave it.
    Result Open(const std::string& name, size_t size, Mode mode, const Initialiser& initialise);
    // Unmaps and closes; the last holder removes the object.
    void Close();

    bool IsOpen() const { return m_data != nullptr; }
    std::span<uint8_t> Bytes() const { return {m_data, m_size}; }
    // The system's message for the last failed Open.
    const std::string& Error() const { return m_error; }

  private:
    Result Fail(Result result, int error);

    std::string m_name;
    int m_fd = -1;
    uint8_t* m_data = nullptr;
    size_t m_size = 0;
    std::string m_error;
};

}  // namespace qv
