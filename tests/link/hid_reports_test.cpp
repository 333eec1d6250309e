/*
 * Checks the pure helpers that turn a text command into HID reports and a fetched feature buffer
 * back into text, with no device involved. They decide how many input reports a reply may take,
 * lay out the output report and the report 5 feature buffer, and cut the fetched text. Each test
 * runs a table of cases through one helper.
 */
#include "link/hid_reports.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qv {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(HidReports, OnlyCommandsBeginningWithFIOrQHaveAReply) {
    struct Case {
        const char* command;
        int attempts;
    } cases[] = {{"Q1\r", 6},       {"F\r", 6},  {"I\r", 5}, {"C\r", 0}, {"T\r", 0},
                 {"S05R0010\r", 0}, {"q1\r", 0}, {"i\r", 0}, {"", 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(ReplyAttempts(c.command), c.attempts) << c.command;
        EXPECT_EQ(HasReply(c.command), c.attempts > 0) << c.command;
    }
}

TEST(HidReports, OutputReportHoldsIdentifierZeroTheCharactersAndZeros) {
    struct Case {
        const char* command;
        size_t length;
        Bytes report;
    } cases[] = {
        {"Q1\r", 9, {0, 'Q', '1', '\r', 0, 0, 0, 0, 0}},
        {"C\r", 3, {0, 'C', '\r'}},
        // Longer than the report's data part: cut, the carriage return with it.
        {"S05R0010\r", 9, {0, 'S', '0', '5', 'R', '0', '0', '1', '0'}},
        {"I\r", 1, {0}},
        {"I\r", 0, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OutputReport(c.command, c.length), c.report) << c.command << " " << c.length;
    }
    // At 65 bytes only Q, 1 and the carriage return are non-zero, so 65 - 3 = 62 zeros, the
    // identifier byte among them.
    auto wide = OutputReport("Q1\r", 65);
    ASSERT_EQ(wide.size(), 65u);
    EXPECT_EQ(Bytes(wide.begin(), wide.begin() + 5), (Bytes{0, 'Q', '1', '\r', 0}));
    EXPECT_EQ(std::count(wide.begin(), wide.end(), 0), 62);
}

TEST(HidReports, FeatureReportCarriesIdentifierFiveTheKindAndTheLength) {
    struct Case {
        const char* command;
        uint8_t kind;
    } cases[] = {{"Q1\r", 0}, {"I\r", 0},   {"F\r", 0}, {"C\r", 2},
                 {"T\r", 2},  {"S05\r", 2}, {"q1\r", 2}};
    for (const auto& c : cases) {
        auto report = FeatureReport(c.command);
        std::string command = c.command;
        EXPECT_EQ(report[0], 5) << command;
        EXPECT_EQ(report[1], c.kind) << command;
        EXPECT_EQ(report[2], command.size()) << command;
        EXPECT_EQ(std::string(report.begin() + 3, report.begin() + 3 + command.size()), command);
        EXPECT_TRUE(std::all_of(report.begin() + 3 + command.size(), report.end(), [](uint8_t b) {
            return b == 0;
        })) << command;
    }
}

TEST(HidReports, FeatureReportCutsACommandToTheBytesSent) {
    std::string longCommand(60, 'Q');
    auto report = FeatureReport(longCommand);
    // Sixty characters exceed the room left after identifier, kind and length, so
    // kFeatureSendLength - 3 go in; the buffer reaches past the bytes sent, since index
    // kFeatureSendLength exists and stays zero.
    EXPECT_EQ(report[2], kFeatureSendLength - 3);
    EXPECT_EQ(report[kFeatureSendLength - 1], 'Q');
    EXPECT_EQ(report[kFeatureSendLength], 0);
}

TEST(HidReports, FeatureReplyIsTheTextUpToTheFirstZeroTrimmed) {
    struct Case {
        Bytes fetched;
        std::string text;
    } cases[] = {
        {{5, '(', '2', '3', '0', '\r', 0, 'x'}, "(230"},
        {{5, 0, '(', '2'}, ""},
        {{' ', '#', 'A', ' ', ' ', 'B', '\r'}, "#A  B"},  // no zero at all: the whole buffer
        {{}, ""},
    };
    // The first byte is skipped as the identifier, the text stops at the first zero after it and a
    // trailing carriage return is dropped, while inner spaces stay.
    for (const auto& c : cases)
        EXPECT_EQ(FeatureReplyText(c.fetched), c.text);
}

}  // namespace
}  // namespace qv
