/*
 * Checks the UPS protocol's reply helpers one at a time: the two-question repair, the control-byte
 * check, status trimming, status and information parsing, both information text forms, and the
 * shutdown command. Where the inputs vary the tests are table-driven, and each streams its input
 * when it fails.
 */
#include "link/ups_protocol.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// Only the first "2?" is looked at, and it is replaced by "19" only if it starts after the first
// character: "(2?2?" becomes "(192?", while "2?a2?" stays unchanged.
TEST(TwoQuestionRule, ReplacesTheFirstOccurrenceFromTheSecondCharacterOn) {
    struct Case {
        const char* reply;
        const char* expected;
    } cases[] = {
        {"(22?.0 140.0", "(219.0 140.0"},
        {"(2?2?", "(192?"},
        {"2?abc", "2?abc"},  // at the first character: left alone
        {"2?a2?", "2?a2?"},  // only the first occurrence counts, and it is at the start
        {"(230.0", "(230.0"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ApplyTwoQuestionRule(c.reply), c.expected) << c.reply;
}

// Bytes from 0x80 up count as text. The C1 cases count as control only as the pair C2 followed by
// 9B, 9C or 9D; C2 A0 and the 9F after D0 do not.
TEST(HoldsControlByte, FindsBytesBelowBlankAndDelete) {
    struct Case {
        std::string text;
        bool holds;
    } cases[] = {
        {"", false},
        {"230.0 140.0 ~!", false},
        {"\x80\xff caf\xe9", false},  // bytes of the 8-bit code page are text
        {"a\rb", true},
        {"a\nb", true},
        {"a\tb", true},
        {std::string("a\0b", 3), true},
        {"\x1f", true},
        {"\x7f", true},
        {"caf\xc3\xa9 \xd0\x9f", false},  // UTF-8 letters, a continuation byte 9F included
        {"#ACME \xc2\x9b"
         "2J",
         true},  // CSI as UTF-8 writes it
        {"#ACME \xc2\x9d"
         "0;x\xc2\x9c",
         true},               // OSC ... ST
        {"\xc2\xa0", false},  // no-break space: no control
    };
    for (const auto& c : cases)
        EXPECT_EQ(HoldsControlByte(c.text), c.holds) << testing::PrintToString(c.text);
}

TEST(StatusText, DropsTheLeadCharacterAndKeepsAtMostOneHundred) {
    EXPECT_EQ(StatusTextOf("(230.0"), "230.0");
    // 150 characters after the lead "(" are cut to the first 100.
    std::string longReply = "(" + std::string(150, 'x');
    EXPECT_EQ(StatusTextOf(longReply), std::string(100, 'x'));
}

TEST(ParseStatus, ReadsTheEightFields) {
    // The getters read the first, third, fourth, sixth and eighth fields. A flags field of seven
    // or nine characters gives no reading.
    auto reading = ParseStatus("230.0 140.0 230.0 020 50.0 13.7 35.0 00001001");
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->InputVoltage(), "230.0");
    EXPECT_EQ(reading->OutputVoltage(), "230.0");
    EXPECT_EQ(reading->LoadPercent(), "020");
    EXPECT_EQ(reading->BatteryVoltage(), "13.7");
    EXPECT_EQ(reading->StatusBits(), "00001001");
    EXPECT_FALSE(ParseStatus("230.0 140.0 230.0 020 50.0 13.7 35.0 0000100"));
    EXPECT_FALSE(ParseStatus("230.0 140.0 230.0 020 50.0 13.7 35.0 000010011"));
}

TEST(ParseInfo, BlankRunsSeparateTheFields) {
    struct Case {
        const char* reply;
        const char* first;
        const char* second;
        const char* third;
    } cases[] = {
        {"#MAKER CO      SMART 1000  V1.0", "MAKER CO", "SMART 1000", "V1.0"},
        {"#MAKER CO   SMART 1000  V1.0", "MAKER CO", " SMART 1000", "V1.0"},
        {"#A  B", "A", "B", ""},
        {"#", "", "", ""},
        {"  #ONE TWO\r", "ONE TWO", "", ""},
    };
    for (const auto& c : cases) {
        auto info = ParseInfo(c.reply);
        ASSERT_TRUE(info) << c.reply;
        EXPECT_EQ(info->first, c.first) << c.reply;
        EXPECT_EQ(info->second, c.second) << c.reply;
        EXPECT_EQ(info->third, c.third) << c.reply;
    }
    // No "#", an empty reply or a control byte anywhere gives no result at all.
    EXPECT_FALSE(ParseInfo("MAKER CO  SMART"));
    EXPECT_FALSE(ParseInfo(""));
    EXPECT_FALSE(ParseInfo("#MAKER CO  SMART\n1000  V1.0"));
    EXPECT_FALSE(ParseInfo("#MAKER CO  SMART 1000  V1.0\x7f"));
}

TEST(ServiceInfoText, IsABlankAndTheFieldsSeparatedByCarriageReturns) {
    EXPECT_EQ(ServiceInfoText({"MAKER CO", "SMART 1000", "V1.0"}), " MAKER CO\rSMART 1000\rV1.0");
}

// A "-" first field becomes a single blank, and a "-" second field disappears with its separator.
// A "-" third field stays, and empty fields still give both separators.
TEST(ManagerInfoText, DropsTheDashesOfMissingFields) {
    struct Case {
        UpsInfo info;
        const char* text;
    } cases[] = {
        {{"MAKER CO", "SMART 1000", "V1.0"}, "MAKER CO\rSMART 1000\rV1.0"},
        {{"-", "SMART 1000", "V1.0"}, " \rSMART 1000\rV1.0"},
        {{"MAKER CO", "-", "V1.0"}, "MAKER CO\rV1.0"},
        {{"MAKER CO", "SMART 1000", "-"}, "MAKER CO\rSMART 1000\r-"},
        {{"", "", ""}, "\r\r"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ManagerInfoText(c.info), c.text) << c.text;
}

TEST(ShutdownCommand, PutsTheSuffixBetweenDelayAndCarriageReturn) {
    // The result is "S", the delay, the suffix, then the carriage return.
    EXPECT_EQ(ShutdownCommand("02", ""), "S02\r");
    EXPECT_EQ(ShutdownCommand("01", "R0090"), "S01R0090\r");
}

}  // namespace
}  // namespace qv
