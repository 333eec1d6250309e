// The UPS's status for a person and as JSON, as qvctl status prints it.
#include "link/status_report.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// Field order is input voltage, a reading shown in neither report, output voltage, load,
// frequency, battery voltage, temperature and the eight-character flags; the other replies below
// map the same way.
constexpr const char* kReply = "231.0 140.0 229.5 025 50.1 13.60 035.0 00001000";

// Each position alone, set as the UPS sets it; the line-interactive position is set by "0".
TEST(StatusFlagWords, NamesEachOfTheEightPositions) {
    struct Case {
        const char* bits;
        std::vector<std::string> words;
    } cases[] = {
        {"00001000", {}},
        {"10001000", {"on battery"}},
        {"01001000", {"battery low"}},
        {"00101000", {"bypass/AVR"}},
        {"00011000", {"UPS failed"}},
        {"00000000", {"line-interactive"}},
        {"00001100", {"test in progress"}},
        {"00001010", {"shutdown active"}},
        {"00001001", {"beeper"}},
        {"11110111",
         {"on battery", "battery low", "bypass/AVR", "UPS failed", "line-interactive",
          "test in progress", "shutdown active", "beeper"}},
        {"0000100", {}},    // seven characters: no flags field
        {"000010000", {}},  // nine
    };
    // Words are compared as ordered vectors, so they must follow the flags' positions left to
    // right.
    for (const auto& c : cases)
        EXPECT_EQ(StatusFlagWords(c.bits), c.words) << c.bits;
}

TEST(StatusReportText, NamesEveryReadingWithItsUnit) {
    // Description lines are split on carriage returns, the leading space is trimmed and they are
    // joined with commas. Load 025 prints as 25 and temperature 035.0 as 35.0, while 13.60 keeps
    // its digits; countdown 0 means none.
    StatusSnapshot snapshot{kReply, " Maker\rModel 1000\r2.0", false, 0};
    EXPECT_EQ(StatusReportText(snapshot),
              "Input voltage:   231.0 V\n"
              "Output voltage:  229.5 V\n"
              "Battery voltage: 13.60 V\n"
              "Load:            25 %\n"
              "Frequency:       50.1 Hz\n"
              "Temperature:     35.0 °C\n"
              "Status:          no flag set\n"
              "Description:     Maker, Model 1000, 2.0\n"
              "Link:            up\n"
              "Countdown:       none\n");
}

TEST(StatusReportText, ShowsWhatIsMissingAndTheCountdown) {
    // An empty reply folds every reading into one line.
    StatusSnapshot noReply{"", "", true, 95};
    EXPECT_EQ(StatusReportText(noReply),
              "Readings:        no status reply yet\n"
              "Description:     unknown\n"
              "Link:            lost\n"
              "Countdown:       95 s\n");
    // Output 000 prints 0 V and battery 12 prints 12 V, while ---, 00., 1.2.3 and .5 read unknown.
    StatusSnapshot oddFields{"--- 0 000 00. 1.2.3 12 .5 10001001", "", false, 0};
    EXPECT_EQ(StatusReportText(oddFields),
              "Input voltage:   unknown\n"
              "Output voltage:  0 V\n"
              "Battery voltage: 12 V\n"
              "Load:            unknown\n"
              "Frequency:       unknown\n"
              "Temperature:     unknown\n"
              "Status:          on battery, beeper\n"
              "Description:     unknown\n"
              "Link:            up\n"
              "Countdown:       none\n");
}

TEST(StatusReportJson, IsOneObjectWithNumbersAndWords) {
    // Quotes and backslashes in description lines are escaped, and a snapshot without charge and
    // runtime gives null for both.
    StatusSnapshot snapshot{kReply, " Maker \"X\"\r-\r1\\0", false, 12};
    EXPECT_EQ(StatusReportJson(snapshot),
              "{\"reply\": \"" + std::string(kReply) +
                  "\", \"input_voltage_v\": 231.0, \"output_voltage_v\": 229.5, "
                  "\"battery_voltage_v\": 13.60, \"load_percent\": 25, \"frequency_hz\": 50.1, "
                  "\"temperature_c\": 35.0, \"battery_charge_percent\": null, "
                  "\"runtime_s\": null, \"flags\": [], "
                  "\"description\": [\"Maker \\\"X\\\"\", \"-\", \"1\\\\0\"], "
                  "\"link_lost\": false, \"countdown_s\": 12}");
    StatusSnapshot lost{"a\x01", "", true, 0};
    EXPECT_EQ(StatusReportJson(lost),
              "{\"reply\": \"a\\u0001\", \"input_voltage_v\": null, \"output_voltage_v\": null, "
              "\"battery_voltage_v\": null, \"load_percent\": null, \"frequency_hz\": null, "
              "\"temperature_c\": null, \"battery_charge_percent\": null, \"runtime_s\": null, "
              "\"flags\": [], \"description\": [], \"link_lost\": true, \"countdown_s\": 0}");
}

// A HID Power Device UPS: what it does not give is unknown, and it tells charge and runtime.
TEST(StatusReportText, ShowsChargeAndRuntimeWhenTheUpsGivesThem) {
    // Runtime 1380 s is also shown as 1380 / 60 = 23 min, and flags 10000001 name line-interactive
    // because position five is 0.
    StatusSnapshot snapshot{
        "228.0 228.0 --.- 034 --.- 13.4 --.- 10000001", " APC\rBack-UPS", false, 0, 87, 1380};
    EXPECT_EQ(StatusReportText(snapshot),
              "Input voltage:   228.0 V\n"
              "Output voltage:  unknown\n"
              "Battery voltage: 13.4 V\n"
              "Load:            34 %\n"
              "Frequency:       unknown\n"
              "Temperature:     unknown\n"
              "Battery charge:  87 %\n"
              "Runtime left:    1380 s (23 min)\n"
              "Status:          on battery, line-interactive, beeper\n"
              "Description:     APC, Back-UPS\n"
              "Link:            up\n"
              "Countdown:       none\n");
    // JSON places charge and runtime straight after temperature.
    EXPECT_NE(StatusReportJson(snapshot).find(
                  "\"temperature_c\": null, \"battery_charge_percent\": 87, \"runtime_s\": 1380, "),
              std::string::npos);
}

}  // namespace
}  // namespace qv
