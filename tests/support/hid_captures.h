#pragma once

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

}  // namespace qv::test
