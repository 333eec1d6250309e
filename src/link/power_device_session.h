#pragma once

#include "platform/hid_backend.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qv {

// An open HID Power Device and the one thread that uses it: between the transfers asked of it
// the thread waits for the input reports the UPS sends by itself, and hands each over at once.
class PowerDeviceSession {
  public:
    // How long one wait for an input report lasts before the thread looks for transfers.
    static constexpr std::chrono::milliseconds kInputSlice{20};

    using Transfer = std::function<void(HidDeviceHandle&)>;
    struct Callbacks {
        // An input report, its id byte first; called from the thread.
        std::function<void(std::vector<uint8_t> report)> input;
        // Reading input reports failed (the device is gone); called once, from the thread.
        std::function<void(std::string error)> readFailed;
    };

    // `inputLength`: the longest input report in bytes, id byte included; 0 when the device
    // sends none, and then the thread only carries out transfers.
    PowerDeviceSession(std::unique_ptr<HidDeviceHandle> handle, size_t inputLength,
                       Callbacks callbacks);
    // Stops the thread and waits for it; transfers not yet begun are dropped.
    ~PowerDeviceSession();
    PowerDeviceSession(const PowerDeviceSession&) = delete;
    PowerDeviceSession& operator=(const PowerDeviceSession&) = delete;

    // Empty on success, else why no thread could be made.
    std::string Start();
    // Runs `transfer` on the thread, after those asked for before it.
    void Post(Transfer transfer);

  private:
    void Run();

    std::unique_ptr<HidDeviceHandle> m_handle;
    size_t m_inputLength;
    Callbacks m_callbacks;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Transfer> m_transfers;
    bool m_stop = false;
    bool m_reading;
    std::thread m_thread;
};

}  // namespace qv
