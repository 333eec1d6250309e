#pragma once

#include <asio/awaitable.hpp>
#include <asio/io_context.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qv::sim {

// A virtual HID device made through the kernel's /dev/uhid: it appears as a hidraw node like a
// USB device, and the kernel hands this program the computer's report requests.
class UhidDevice {
  public:
    struct Hooks {
        // The feature report the computer asks for, id byte first; nothing when there is none.
        std::function<std::optional<std::vector<uint8_t>>(uint8_t reportId)> getFeature;
        // A feature report the computer writes, id byte first; false to refuse it.
        std::function<bool(std::span<const uint8_t> report)> setFeature;
        // The device cannot be used any more.
        std::function<void(std::string error)> failed;
    };

    UhidDevice(asio::io_context& io, Hooks hooks);
    // Takes the device away again.
    ~UhidDevice();
    UhidDevice(const UhidDevice&) = delete;
    UhidDevice& operator=(const UhidDevice&) = delete;

    // Opens /dev/uhid and creates the device as a USB device with these ids and descriptor.
    // Empty on success, else why not.
    std::string Create(const std::string& name, uint16_t vendorId, uint16_t productId,
                       std::span<const uint8_t> descriptor);
    void Start();
    // Sends an input report, id byte first, as the device would on its interrupt endpoint.
    void SendInput(std::span<const uint8_t> report);

  private:
    asio::awaitable<void> ReadEvents();
    bool Write(const void* event, size_t size);

    asio::posix::stream_descriptor m_uhid;
    Hooks m_hooks;
};

}  // namespace qv::sim
