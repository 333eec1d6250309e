#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace qv {

// One HID device as the system lists it.
struct HidDeviceInfo {
    // Names the device for Open; otherwise opaque.
    std::string path;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    // UTF-8, empty when the device gives none.
    std::string productName;
    // The longest report of each kind in bytes, the report identifier byte included (0 when
    // the device numbers no reports); 0 when the device has no report of that kind.
    size_t inputReportLength = 0;
    size_t outputReportLength = 0;
    size_t featureReportLength = 0;
    // UTF-8, empty when the device gives none. (Initialised so that lists of the fields above
    // may leave them out.)
    std::string manufacturer{};
    std::string serialNumber{};
    // The report descriptor as the system has it; empty when it could not be read.
    std::vector<uint8_t> reportDescriptor{};

    bool operator==(const HidDeviceInfo&) const = default;
};

// What one transfer moved, or why it failed.
struct HidTransfer {
    size_t bytes = 0;
    // The system's message; empty on success.
    std::string error;

    bool Failed() const { return !error.empty(); }
};

// An open device; closed when destroyed. One thread at a time uses a handle. Every report
// buffer starts with the report identifier byte, 0 when the device numbers no reports.
class HidDeviceHandle {
  public:
    virtual ~HidDeviceHandle() = default;
    virtual HidTransfer WriteOutputReport(std::span<const uint8_t> report) = 0;
    // Waits up to `timeout` for one input report. 0 bytes: none arrived.
    virtual HidTransfer ReadInputReport(std::span<uint8_t> buffer,
                                        std::chrono::milliseconds timeout) = 0;
    virtual HidTransfer SendFeatureReport(std::span<const uint8_t> report) = 0;
    // Fetches the feature report that byte 0 of `buffer` names.
    virtual HidTransfer GetFeatureReport(std::span<uint8_t> buffer) = 0;
};

// Devices that arrived or left since the last change reported.
struct HidDeviceChanges {
    std::vector<HidDeviceInfo> arrived;
    std::vector<HidDeviceInfo> removed;
};

// The system's HID devices: listing, opening and watching them.
class HidBackend {
  public:
    virtual ~HidBackend() = default;
    virtual std::vector<HidDeviceInfo> Enumerate() = 0;
    // Safe from any thread. Null when the device cannot be opened; `error` then says why.
    virtual std::unique_ptr<HidDeviceHandle> Open(const std::string& path, std::string& error) = 0;
    // Calls `changed` from a thread of the backend whenever devices arrive or leave. An empty
    // function stops watching and returns once no call is under way. Returns why the devices
    // cannot be watched, empty on success.
    virtual std::string Watch(std::function<void(HidDeviceChanges)> changed) = 0;
};

}  // namespace qv
