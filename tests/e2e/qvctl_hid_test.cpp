// qvctl hid, run as the built program: the machine's HID devices, and what a descriptor file and
// report bytes say.
#include "support/hid_captures.h"
#include "support/process.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

namespace qv {
namespace {

// Prepends the built qvctl and the hid subcommand to the given arguments.
test::ProcessResult Qvctl(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {test::BuiltProgram("src/tools/qvctl/qvctl"), "hid"};
    argv.insert(argv.end(), args.begin(), args.end());
    return test::RunProcess(argv);
}

TEST(QvctlHid, DecodeShowsACommonDeskUpsInWordsAndNumbers) {
    // Reports come in several hex spellings: spaced pairs, one run (0f0000) and 0x prefixes. The
    // first byte is the report ID, so "0x13 0x22" is feature report 0x13 carrying 0x22 = 34.
    auto result = Qvctl({"decode", test::DescriptorCapturePath("cyberpower-cp1500pfclcd"), "0b 04",
                         "08 5a 10 02 2c 01", "0f0000", "12 78 00", "0x13 0x22", "0a f0"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out.rfind("HID Power Device UPS, 439 descriptor bytes, ", 0), 0u)
        << result.out;
    // In "0b 04", the byte 0x04 has bit 2 set, so the one-bit field at @2:1 reads Discharging = 1.
    for (const char* line : {
             "feature 0x13 @0:8 UPS.Output.PercentLoad [0..255] = 34",
             "input   0x0b @2:1 (3 of 6) UPS.PowerSummary.PresentStatus.Discharging [0..1] = 1",
             "Status reply:    (0.0 0.0 120.0 034 --.- 24.0 --.- 10000000",
             "Battery charge:  90 %",
             "Runtime left:    528 s (8 min)",
             "Status:          on battery, line-interactive",
         })
        EXPECT_NE(result.out.find(std::string("\n") + line + "\n"), std::string::npos)
            << line << "\n"
            << result.out;
}

TEST(QvctlHid, DecodeAppliesTheVendorFixesOfTheIdsGiven) {
    std::string liebert = test::DescriptorCapturePath("liebert-psi5");
    // Report 0x18 carries bytes bc 04, low byte first, that is 0x04bc = 1212. With the vendor fix
    // this reads as tenths, 121.2 V, while without --ids the same bytes show 0.0 V.
    auto fixed = Qvctl({"decode", liebert, "--ids", "10af:0002", "18 bc 04"});
    ASSERT_EQ(fixed.exitCode, 0) << fixed.err;
    EXPECT_NE(fixed.out.find("fix: Liebert: voltages and frequencies read as tenths"),
              std::string::npos);
    EXPECT_NE(fixed.out.find("Input voltage:   121.2 V\n"), std::string::npos) << fixed.out;
    auto plain = Qvctl({"decode", liebert, "18 bc 04"});
    EXPECT_NE(plain.out.find("Input voltage:   0.0 V\n"), std::string::npos) << plain.out;
}

TEST(QvctlHid, DecodeReadsABinaryDescriptorAsSysfsGivesIt) {
    test::TempDir dir;
    auto bytes = test::DescriptorCapture("eaton-3s-700");
    // The descriptor is written as raw binary, as sysfs gives it, rather than as hex text.
    test::WriteFile(dir.File("report_descriptor"), std::string(bytes.begin(), bytes.end()));
    auto result = Qvctl({"decode", dir.File("report_descriptor"), "06 5c b1 0a 00 00"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // 0x5c = 92 gives the charge in percent, and 0x0ab1 = 2737 gives the runtime in seconds, which
    // is 45 whole minutes.
    EXPECT_NE(result.out.find("Battery charge:  92 %\nRuntime left:    2737 s (45 min)\n"),
              std::string::npos)
        << result.out;
}

TEST(QvctlHid, BadInputGetsAClearErrorAndNoCrash) {
    test::TempDir dir;
    // Fifteen bytes: the last item, at byte 14, starts but its data is missing.
    test::WriteFile(dir.File("cut.hex"), "05 84 09 04 a1 01 09 24 a1 00 85 01 09 fe 75");
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        // The error only has to appear somewhere in standard error; for the missing file only its
        // name is checked, since the rest of the message comes from the system.
        const char* error;
    } cases[] = {
        {{"decode", dir.File("cut.hex")},
         1,
         "qvctl: report descriptor refused: item at byte 14 runs past the end of the descriptor"},
        {{"decode", dir.File("missing.hex")}, 1, "missing.hex: "},
        {{"decode", test::DescriptorCapturePath("apc-back-ups-es-850g2"), "16 0x"},
         2,
         "qvctl: not a report in hexadecimal: 16 0x"},
        {{"decode", test::DescriptorCapturePath("apc-back-ups-es-850g2"), "--ids", "51d:2"},
         2,
         "qvctl: --ids takes VVVV:PPPP in hexadecimal"},
        {{"dump", "COM1"}, 2, "qvctl: DEVICE is /dev/hidrawN or hid:VVVV:PPPP"},
        {{"dump", "hid:ffff:fffe"}, 1, "qvctl: no HID device hid:ffff:fffe"},
        {{"explain"}, 2, "usage: qvctl hid list | hid dump DEVICE"},
    };
    for (const Case& c : cases) {
        auto result = Qvctl(c.args);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.args[0];
        EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
    }
}

// Whatever the machine has: one line per device, its kind in words.
TEST(QvctlHid, ListNamesEveryDeviceAndWhatItIs) {
    // The result depends on the machine's devices, so each line is only matched against the
    // pattern, and a machine without devices prints the single line "no HID devices".
    auto result = Qvctl({"list"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::istringstream lines(result.out);
    const std::regex device(
        R"(^/dev/\S+  [0-9a-f]{4}:[0-9a-f]{4}  ".*" ".*"  (HID Power Device UPS|wrapped-text UPS \(by its name\)|not a UPS|no report descriptor readable|report descriptor refused: .+)$)");
    for (std::string line; std::getline(lines, line);)
        EXPECT_TRUE(line == "no HID devices" || std::regex_match(line, device)) << line;
}

}  // namespace
}  // namespace qv
