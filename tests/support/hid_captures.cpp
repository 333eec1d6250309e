/*
 * Builds test HID devices from report descriptors stored as hexadecimal files in the source tree,
 * and gives fixed identities to five captured UPS models. PowerDeviceInfo loads a named capture,
 * parses it and derives the longest input, output and feature report lengths from it. A file that
 * cannot be read or parsed is recorded as a non-fatal test failure, and the helpers still return a
 * value.
 */
#include "support/hid_captures.h"

#include "link/hid_descriptor.h"
#include "link/hid_hex.h"
#include "support/process.h"

#include <gtest/gtest.h>

#include <algorithm>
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
    // An unopened file leaves the content empty; the failure is recorded and the bytes parsed from
    // that empty text are still returned.
    EXPECT_TRUE(file.is_open()) << "cannot read the capture " << name;
    return DescriptorFileBytes(content.str());
}

std::vector<uint8_t> Hex(const std::string& text) {
    auto bytes = ParseHexBytes(text);
    EXPECT_TRUE(bytes.has_value()) << "not hexadecimal: " << text;
    // Text that is not hexadecimal yields an empty vector after the failure is recorded.
    return bytes.value_or(std::vector<uint8_t>{});
}

HidDeviceInfo PowerDeviceInfo(const PowerUps& ups) {
    HidDeviceInfo device;
    device.path = ups.path;
    device.vendorId = ups.vendorId;
    device.productId = ups.productId;
    device.productName = ups.productName;
    device.manufacturer = ups.manufacturer;
    device.serialNumber = ups.serialNumber;
    device.reportDescriptor = DescriptorCapture(ups.capture);
    auto parse = ParseHidDescriptor(device.reportDescriptor);
    EXPECT_TRUE(parse.descriptor) << ups.capture << ": " << parse.error;
    auto longest = [&](HidReportKind kind) -> size_t {
        size_t bytes = 0;
        if (parse.descriptor) {
            for (uint8_t id : parse.descriptor->ReportIds(kind))
                bytes = std::max(bytes, parse.descriptor->ReportLength(kind, id));
        }
        // Adds one byte to the longest ReportLength over that kind's report ids, so a longest of 8
        // gives 9. A kind with no reports, or with only zero lengths, stays 0.
        return bytes == 0 ? 0 : bytes + 1;
    };
    device.inputReportLength = longest(HidReportKind::Input);
    device.outputReportLength = longest(HidReportKind::Output);
    device.featureReportLength = longest(HidReportKind::Feature);
    return device;
}

PowerUps ApcBackUps() {
    return {"apc-back-ups-es-850g2",
            "/dev/hidraw10",
            0x051D,
            0x0002,
            "Back-UPS ES 850G2 FW:938.a2 .I USB FW:a2",
            "American Power Conversion",
            "4B1234P56789  "};
}

PowerUps CyberPowerUps() {
    return {"cyberpower-cp1500pfclcd",
            "/dev/hidraw11",
            0x0764,
            0x0501,
            "CP1500PFCLCD",
            "CPS",
            "CXXKV2000123"};
}

PowerUps EatonUps() {
    return {"eaton-3s-700", "/dev/hidraw12", 0x0463, 0xFFFF, "Eaton 3S", "EATON", "Blank"};
}

PowerUps TrippLiteUps() {
    return {"tripp-lite-09ae-3016", "/dev/hidraw13", 0x09AE, 0x3016,
            "TRIPP LITE UPS",       "Tripp Lite",    ""};
}

PowerUps LiebertUps() {
    return {"liebert-psi5", "/dev/hidraw14", 0x10AF, 0x0002, "PSI5", "Liebert", ""};
}

}  // namespace qv::test
