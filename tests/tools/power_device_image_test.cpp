// The simulator's HID Power Device: what it writes into the reports must read back, through the
// service's own decoding, as the simulated UPS's state; what the computer writes must come to
// the commands of the text protocol.
#include "tools/qvupssim/power_device_image.h"
#include "link/power_device_fixes.h"
#include "link/power_device_state.h"
#include "support/hid_captures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qv::sim {
namespace {

using test::Hex;

struct Capture {
    const char* name;
    uint16_t vendorId;
    uint16_t productId;
};
const Capture kCaptures[] = {{"apc-back-ups-es-850g2", 0x051D, 0x0002},
                             {"cyberpower-cp1500pfclcd", 0x0764, 0x0501},
                             {"eaton-3s-700", 0x0463, 0xFFFF},
                             {"tripp-lite-09ae-3016", 0x09AE, 0x3016},
                             {"liebert-psi5", 0x10AF, 0x0002}};

HidDescriptor Fixed(const Capture& capture) {
    auto parse = ParseHidDescriptor(test::DescriptorCapture(capture.name));
    EXPECT_TRUE(parse.descriptor) << parse.error;
    HidDescriptor descriptor = parse.descriptor.value_or(HidDescriptor{});
    ApplyVendorFixes(capture.vendorId, capture.productId, descriptor);
    return descriptor;
}

// What the service reads from every report of the image.
std::unique_ptr<PowerDeviceState> ReadBack(const Capture& capture, const PowerDeviceImage& image) {
    auto state = std::make_unique<PowerDeviceState>(Fixed(capture));
    for (HidReportKind kind : {HidReportKind::Feature, HidReportKind::Input}) {
        for (uint8_t id : image.Descriptor().ReportIds(kind))
            state->TakeReport(kind, image.Report(kind, id));
    }
    return state;
}

TEST(PowerDeviceImage, TheServiceReadsBackTheSimulatedUpsOnEveryCapture) {
    for (const Capture& capture : kCaptures) {
        PowerDeviceImage image(Fixed(capture));
        UpsModel model;
        image.Update(model, ModelTime{0});
        auto onMains = ReadBack(capture, image);
        EXPECT_EQ(onMains->StatusBits(), "00000001") << capture.name;
        EXPECT_EQ(onMains->ChargePercent(), 100) << capture.name;
        if (auto input = onMains->Value(PowerQuantity::InputVoltage)) {
            EXPECT_NEAR(*input, model.Read(ModelTime{0}).inputVoltage, 3) << capture.name;
        }

        model.SetMains(false, ModelTime{1000});
        image.Update(model, ModelTime{1000});
        EXPECT_FALSE(image.ChangedInputs().empty()) << capture.name << ": sent by itself";
        EXPECT_EQ(ReadBack(capture, image)->StatusBits()[0], '1') << capture.name;
        model.SetBatteryLow(true, ModelTime{2000});
        image.Update(model, ModelTime{2000});
        EXPECT_EQ(ReadBack(capture, image)->StatusBits().substr(0, 2), "11") << capture.name;
        image.ChangedInputs();
        image.Update(model, ModelTime{2000});
        EXPECT_TRUE(image.ChangedInputs().empty()) << capture.name << ": nothing new";
    }
}

TEST(PowerDeviceImage, FeatureWritesComeToTextCommands) {
    PowerDeviceImage image(Fixed(kCaptures[1]));  // CyberPower: delays in minutes
    struct Case {
        const char* report;
        std::optional<std::string> command;
    } cases[] = {
        {"15 02 00", "S02\r"},      {"16 5b 00", std::nullopt},  // the startup delay waits for the
                                                                 // shutdown delay
        {"15 01 00", "S01R0090\r"}, {"15 ff ff", "C\r"},        {"14 01", "T\r"}, {"14 02", "T\r"},
        {"0c 01", std::nullopt},    {"7f 00", std::nullopt},  // no such report
    };
    for (const Case& c : cases)
        EXPECT_EQ(image.TakeFeatureWrite(Hex(c.report)), c.command) << c.report;
    // What was written reads back, as the service checks.
    EXPECT_EQ(image.Report(HidReportKind::Feature, 0x14), Hex("14 02"));
    UpsModel model;
    image.Update(model, ModelTime{0});
    EXPECT_EQ(image.Report(HidReportKind::Feature, 0x0c), Hex("0c 01")) << "the beeper stays off";
}

}  // namespace
}  // namespace qv::sim
