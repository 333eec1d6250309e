#include "notify/oscar_bos.h"
#include "notify/oscar_frames.h"

#include <gtest/gtest.h>

namespace qv::oscar {
namespace {

using namespace std::string_literals;

TEST(ParseFamilies, ReadsTwoBytesPerFamily) {
    EXPECT_EQ(ParseFamilies("\x00\x01\x00\x04\x00\x13"s), (std::vector<uint16_t>{1, 4, 0x13}));
    EXPECT_EQ(ParseFamilies(""), std::vector<uint16_t>{});
    EXPECT_FALSE(ParseFamilies("\x00\x01\x00"s));
}

// A rate reply with the given class ids, each class record 35 bytes, then one group.
std::string RateReply(const std::vector<uint16_t>& ids) {
    std::string data = U16(static_cast<uint16_t>(ids.size()));
    for (uint16_t id : ids)
        data += U16(id) + std::string(33, '\x7F');
    return data + U16(ids.empty() ? 0 : ids[0]) + U16(1) + U16(4) + U16(6);
}

TEST(ParseRateClassIds, TakesTheIdOfEveryClassRecord) {
    EXPECT_EQ(ParseRateClassIds(RateReply({1, 2, 5})), (std::vector<uint16_t>{1, 2, 5}));
    EXPECT_EQ(ParseRateClassIds(RateReply({})), std::vector<uint16_t>{});
    std::string cut = RateReply({1, 2});
    cut.resize(2 + 35 + 20);
    EXPECT_FALSE(ParseRateClassIds(cut)) << "second record cut short";
    EXPECT_FALSE(ParseRateClassIds("\x00"s));
}

TEST(ServicePayloads, HaveTheirFixedLayouts) {
    EXPECT_EQ(RateAck({1, 2, 0x0105}), "\x00\x01\x00\x02\x01\x05"s);
    EXPECT_EQ(SetStatusOnline(), "\x00\x06\x00\x04\x00\x00\x00\x00"s);
    EXPECT_EQ(VersionsRequest(), "\x00\x01\x00\x04\x00\x04\x00\x01"s);
    EXPECT_EQ(ClientReady(), "\x00\x01\x00\x04\x01\x10\x16\x1B\x00\x04\x00\x01\x01\x10\x16\x1B"s);
}

TEST(EncodeMessageText, SendsAsciiAsItIsAndEverythingElseAsUtf16) {
    struct Case {
        const char* what;
        std::string utf8;
        uint16_t charset;
        std::string bytes;
    } cases[] = {
        {"ascii", "Utility Fail\r\n", 0, "Utility Fail\r\n"},
        {"empty", "", 0, ""},
        {"cyrillic", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", 2,
         "\x04\x1F\x04\x40\x04\x38\x04\x32\x04\x35\x04\x42"s},
        {"mixed", "A\xC3\xA9", 2, "\x00\x41\x00\xE9"s},
        {"outside the basic plane", "\xF0\x9F\x98\x80", 2, "\xD8\x3D\xDE\x00"s},
        {"invalid lead byte", "a\xFF", 2, "\x00\x61\xFF\xFD"s},
        {"sequence cut short", "\xD0", 2, "\xFF\xFD"s},
        {"overlong form", "\xC0\x80", 2, "\xFF\xFD\xFF\xFD"s},
        {"encoded surrogate", "\xED\xA0\x80", 2, "\xFF\xFD\xFF\xFD\xFF\xFD"s},
        {"continuation missing",
         "\xE2\x82"
         "A",
         2, "\xFF\xFD\xFF\xFD\x00\x41"s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MessageText text = EncodeMessageText(c.utf8);
        EXPECT_EQ(text.charset, c.charset);
        EXPECT_EQ(text.bytes, c.bytes);
    }
}

TEST(SendMessage, LaysOutCookieChannelRecipientAndTheTextBlock) {
    std::string data = SendMessage("COOKIE!!", "987654321", {0, "hi"});
    ByteReader reader(data);
    std::string cookie;
    uint16_t channel = 0;
    uint8_t length = 0;
    std::string recipient;
    ASSERT_TRUE(reader.ReadBytes(8, cookie));
    ASSERT_TRUE(reader.ReadU16(channel));
    ASSERT_TRUE(reader.ReadU8(length));
    ASSERT_TRUE(reader.ReadBytes(length, recipient));
    EXPECT_EQ(cookie, "COOKIE!!");
    EXPECT_EQ(channel, 1);
    EXPECT_EQ(recipient, "987654321");
    auto tlvs = ParseTlvChain(reader.Rest());
    ASSERT_TRUE(tlvs);
    ASSERT_EQ(tlvs->size(), 3u);
    EXPECT_EQ((*tlvs)[0].type, 0x02);
    // Features fragment 05 01 (one byte: 01), then text fragment 01 01: charset, subset, text.
    EXPECT_EQ((*tlvs)[0].value,
              "\x05\x01\x00\x01\x01"
              "\x01\x01\x00\x06\x00\x00\x00\x00"
              "hi"s);
    EXPECT_EQ((*tlvs)[1].type, 0x03);
    EXPECT_EQ((*tlvs)[1].value, "");
    EXPECT_EQ((*tlvs)[2].type, 0x06);
    EXPECT_EQ((*tlvs)[2].value, "");

    std::string unicode = SendMessage("COOKIE!!", "1", EncodeMessageText("\xD0\x96"));
    EXPECT_NE(unicode.find("\x01\x01\x00\x06\x00\x02\x00\x00\x04\x16"s), std::string::npos);
}

TEST(ReplyFields, AreReadFromTheStartAndRefusedWhenCutShort) {
    EXPECT_EQ(ParseErrorCode("\x00\x04rest"s), 4);
    EXPECT_FALSE(ParseErrorCode("\x00"s));
    EXPECT_EQ(ParseHostAckCookie("COOKIE!!\x00\x01\x01"
                                 "5"s),
              "COOKIE!!");
    EXPECT_FALSE(ParseHostAckCookie("COOKIE!"));
}

}  // namespace
}  // namespace qv::oscar
