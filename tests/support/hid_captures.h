#pragma once

#include "platform/hid_backend.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv::test {

// The report descriptor of a real UPS kept in tests/link/data/hid-descriptors/ (`name` without
// ".hex"); fails the calling test when the file cannot be read.
std::vector<uint8_t> DescriptorCapture(const std::string& name);

// The path of that file.
std::string DescriptorCapturePath(const std::string& name);

// Bytes from hexadecimal text ("0c 64 64 03"); fails the calling test when it is not.
std::vector<uint8_t> Hex(const std::string& text);

// A HID Power Device UPS as hidraw would list it, with a captured descriptor and the report
// lengths that follow from it.
struct PowerUps {
    std::string capture;
    std::string path;
    uint16_t vendorId;
    uint16_t productId;
    std::string productName;
    std::string manufacturer;
    std::string serialNumber;
};
HidDeviceInfo PowerDeviceInfo(const PowerUps& ups);

// The five captures as devices on hidraw nodes 10 to 14, named as the devices name themselves.
PowerUps ApcBackUps();
PowerUps CyberPowerUps();
PowerUps EatonUps();
PowerUps TrippLiteUps();
PowerUps LiebertUps();

}  // namespace qv::test
