#include "support/hid_captures.h"

#include "link/hid_hex.h"
#include "support/process.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace qv::test {

std::string DescriptorCapturePath(const std::string& name) {
    return SourcePath("tests/link/data/hid-descriptors/" + name + ".hex");
}

std::vector<uint8_t> DescriptorCapture(const std::string& name) {
    std::ifstream file(DescriptorCapturePath(name));
    std::stringstream content;
    content << file.rdbuf();
    EXPECT_TRUE(file.is_open()) << "cannot read the capture " << name;
    return DescriptorFileBytes(content.str());
}

std::vector<uint8_t> Hex(const std::string& text) {
    auto bytes = ParseHexBytes(text);
    EXPECT_TRUE(bytes.has_value()) << "not hexadecimal: " << text;
    return bytes.value_or(std::vector<uint8_t>{});
}

}  // namespace qv::test
