#include "notify/oscar_frames.h"

#include <gtest/gtest.h>

namespace qv::oscar {
namespace {

using namespace std::string_literals;

TEST(ParseFlap, ReadsWholeFramesAndRefusesOthers) {
    struct Case {
        const char* what;
        std::string bytes;
        ParseStatus status;
        uint8_t channel;
        uint16_t sequence;
        std::string data;
        size_t consumed;
    } cases[] = {
        {"whole frame",
         "\x2A\x02\x12\x34\x00\x03"
         "abc"s,
         ParseStatus::Complete, 2, 0x1234, "abc", 9},
        {"frame followed by the next",
         "\x2A\x01\xFF\xFE\x00\x01"
         "x"
         "\x2A\x02"s,
         ParseStatus::Complete, 1, 0xFFFE, "x", 7},
        {"empty data", "\x2A\x05\x00\x07\x00\x00"s, ParseStatus::Complete, 5, 7, "", 6},
        {"nothing yet", "", ParseStatus::Incomplete, 0, 0, "", 0},
        {"header cut short", "\x2A\x02\x00\x01\x00"s, ParseStatus::Incomplete, 0, 0, "", 0},
        {"data cut short",
         "\x2A\x02\x00\x01\x00\x04"
         "abc"s,
         ParseStatus::Incomplete, 0, 0, "", 0},
        {"wrong start byte", "\x2B\x02\x00\x01\x00\x00"s, ParseStatus::Malformed, 0, 0, "", 0},
        {"start byte alone is enough to refuse", "A", ParseStatus::Malformed, 0, 0, "", 0},
        {"channel 0", "\x2A\x00\x00\x01\x00\x00"s, ParseStatus::Malformed, 0, 0, "", 0},
        {"channel 6", "\x2A\x06\x00\x01\x00\x00"s, ParseStatus::Malformed, 0, 0, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FlapParse parsed = ParseFlap(c.bytes);
        EXPECT_EQ(parsed.status, c.status);
        EXPECT_EQ(parsed.consumed, c.consumed);
        if (c.status != ParseStatus::Complete)
            continue;
        EXPECT_EQ(parsed.frame.channel, c.channel);
        EXPECT_EQ(parsed.frame.sequence, c.sequence);
        EXPECT_EQ(parsed.frame.data, c.data);
    }
}

TEST(EncodeFlap, WritesTheHeaderBigEndianAndParsesBack) {
    EXPECT_EQ(EncodeFlap(2, 0x1234, "ab"),
              "\x2A\x02\x12\x34\x00\x02"
              "ab"s);
    std::string data(300, 'z');
    FlapParse parsed = ParseFlap(EncodeFlap(kChannelSignOff, 0xBEEF, data));
    ASSERT_EQ(parsed.status, ParseStatus::Complete);
    EXPECT_EQ(parsed.frame.channel, kChannelSignOff);
    EXPECT_EQ(parsed.frame.sequence, 0xBEEF);
    EXPECT_EQ(parsed.frame.data, data);
    EXPECT_EQ(parsed.consumed, kFlapHeaderSize + 300);
}

TEST(ParseSnac, ReadsTheHeaderAndSkipsTheExtraBlock) {
    std::optional<Snac> plain = ParseSnac(
        "\x00\x17\x00\x07\x00\x00\x01\x02\x03\x04"
        "key"s);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->family, 0x17);
    EXPECT_EQ(plain->subtype, 0x07);
    EXPECT_EQ(plain->flags, 0);
    EXPECT_EQ(plain->requestId, 0x01020304u);
    EXPECT_EQ(plain->data, "key");

    std::optional<Snac> extra = ParseSnac(
        "\x00\x01\x00\x18\x80\x00\x00\x00\x00\x05\x00\x02\xAA\xBB"
        "rest"s);
    ASSERT_TRUE(extra);
    EXPECT_EQ(extra->flags, 0x8000);
    EXPECT_EQ(extra->data, "rest");

    EXPECT_FALSE(ParseSnac("\x00\x01\x00\x03\x00\x00\x00\x00\x00"s)) << "header cut short";
    EXPECT_FALSE(ParseSnac("\x00\x01\x00\x18\x80\x00\x00\x00\x00\x05\x00\x04\xAA"s))
        << "extra block cut short";
    EXPECT_FALSE(ParseSnac("\x00\x01\x00\x18\x80\x00\x00\x00\x00\x05\x00"s))
        << "extra length cut short";
}

TEST(EncodeSnac, WritesFamilySubtypeNoFlagsAndTheRequestId) {
    EXPECT_EQ(EncodeSnac(0x04, 0x06, 0x0A0B0C0D, "m"),
              "\x00\x04\x00\x06\x00\x00\x0A\x0B\x0C\x0D"
              "m"s);
}

TEST(ParseTlv, ReadsOneTlvAndReportsWhatItUsed) {
    TlvParse whole = ParseTlv(
        "\x00\x05\x00\x03"
        "abc"
        "tail"s);
    ASSERT_EQ(whole.status, ParseStatus::Complete);
    EXPECT_EQ(whole.tlv.type, 5);
    EXPECT_EQ(whole.tlv.value, "abc");
    EXPECT_EQ(whole.consumed, 7u);

    for (const std::string& cut : {""s, "\x00\x05\x00"s,
                                   "\x00\x05\x00\x03"
                                   "ab"s}) {
        TlvParse parsed = ParseTlv(cut);
        EXPECT_EQ(parsed.status, ParseStatus::Incomplete) << cut.size();
        EXPECT_EQ(parsed.consumed, 0u);
    }
}

TEST(ParseTlvChain, NeedsWholeTlvsToTheEnd) {
    auto chain = ParseTlvChain(
        "\x00\x01\x00\x02"
        "hi"
        "\x00\x4C\x00\x00"
        "\x00\x01\x00\x01"
        "x"s);
    ASSERT_TRUE(chain);
    ASSERT_EQ(chain->size(), 3u);
    EXPECT_EQ((*chain)[1].type, 0x4C);
    EXPECT_EQ((*chain)[1].value, "");
    const Tlv* first = FindTlv(*chain, 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->value, "hi") << "FindTlv takes the first of a type";
    EXPECT_EQ(FindTlv(*chain, 9), nullptr);

    EXPECT_TRUE(ParseTlvChain("")->empty());
    EXPECT_FALSE(
        ParseTlvChain("\x00\x01\x00\x02"
                      "hi"
                      "\x00\x06\x01\x00"
                      "short"s));
    EXPECT_FALSE(
        ParseTlvChain("\x00\x01\x00\x02"
                      "hi"
                      "\x00"s));
}

TEST(EncodeTlv, WritesTypeLengthAndValue) {
    EXPECT_EQ(EncodeTlv(0x25, "0123456789abcdef"),
              "\x00\x25\x00\x10"
              "0123456789abcdef"s);
    EXPECT_EQ(EncodeTlv(0x03, ""), "\x00\x03\x00\x00"s);
}

TEST(ByteReader, FailsWithoutMovingWhenTooFewBytesAreLeft) {
    const std::string input = "\x01\x02\x03"s;
    ByteReader reader(input);
    uint32_t wide = 7;
    EXPECT_FALSE(reader.ReadU32(wide));
    EXPECT_EQ(wide, 7u);
    uint16_t word = 0;
    ASSERT_TRUE(reader.ReadU16(word));
    EXPECT_EQ(word, 0x0102);
    std::string bytes = "kept";
    EXPECT_FALSE(reader.ReadBytes(2, bytes));
    EXPECT_EQ(bytes, "kept");
    EXPECT_FALSE(reader.Skip(2));
    uint8_t byte = 0;
    ASSERT_TRUE(reader.ReadU8(byte));
    EXPECT_EQ(byte, 3);
    EXPECT_EQ(reader.Remaining(), 0u);
}

}  // namespace
}  // namespace qv::oscar
