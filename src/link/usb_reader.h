#pragma once

#include "platform/hid_backend.h"

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace qv {

// One command exchange with a HID device on its own thread, so that the loop never waits for
// the device. The thread ends by handing its result to `finished`, from the thread.
class TUSBReader {
  public:
    struct Result {
        // The exchange ended; false when the device has no output report, so the caller
        // gives up at its time limit.
        bool done = false;
        std::string reply;
        // "Write Error to HID: (...)" or "Read Error from HID: (...)", logged with "Debug" on.
        std::string error;
        // An unexpected failure, logged as an error of SendCommandToUSB.
        std::string failure;
    };
    using Finished = std::function<void(Result)>;

    TUSBReader(HidBackend& backend, HidDeviceInfo device, std::string command, Finished finished);
    // Asks the thread to end and waits for it.
    ~TUSBReader();
    TUSBReader(const TUSBReader&) = delete;
    TUSBReader& operator=(const TUSBReader&) = delete;

    // Empty on success, else why no thread could be made (`finished` is then never called).
    std::string Start();
    // Asks the thread to end; it does within one read wait, or when a write under way returns.
    void Terminate() { m_terminated = true; }
    bool Terminated() const { return m_terminated; }
    void Join();

  private:
    Result Execute();
    Result FeatureExchange(HidDeviceHandle& handle);
    Result OutputReportExchange(HidDeviceHandle& handle);

    HidBackend& m_backend;
    HidDeviceInfo m_device;
    std::string m_command;
    Finished m_finished;
    std::atomic<bool> m_terminated{false};
    std::thread m_thread;
};

}  // namespace qv
