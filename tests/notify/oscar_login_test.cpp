#include "notify/oscar_login.h"
#include "notify/oscar_frames.h"

#include <gtest/gtest.h>

namespace qv::oscar {
namespace {

using namespace std::string_literals;

std::string Hex(const std::string& bytes) {
    static const char* const kDigits = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += kDigits[c >> 4];
        hex += kDigits[c & 15];
    }
    return hex;
}

TEST(PasswordHash, IsMd5OfKeyPasswordDigestAndTrailer) {
    // Known answers from Python's hashlib:
    // md5(key + md5(password).digest() + b"AOL Instant Messenger (SM)").hexdigest()
    EXPECT_EQ(Hex(PasswordHash("1234567890", "icq-secret")), "d2627222c450cbbe2bd21aae0d70861b");
    EXPECT_EQ(Hex(PasswordHash("", "")), "1fa2b6995984b01468a37c7742900ac9");
    EXPECT_NE(PasswordHash("1234567890", "icq-secreT"), PasswordHash("1234567890", "icq-secret"));
}

TEST(SignOnData, IsTheVersionAndOnTheMessagingServerTheCookie) {
    EXPECT_EQ(SignOnData(), "\x00\x00\x00\x01"s);
    EXPECT_EQ(SignOnData("C00K1E"),
              "\x00\x00\x00\x01\x00\x06\x00\x06"
              "C00K1E"s);
}

TEST(AuthKeyRequest, NamesTheAccount) {
    EXPECT_EQ(AuthKeyRequest("123456789"),
              "\x00\x01\x00\x09"
              "123456789"
              "\x00\x4B\x00\x00\x00\x5A\x00\x00"s);
}

TEST(ParseAuthKey, TakesTheKeyOfItsLength) {
    EXPECT_EQ(ParseAuthKey("\x00\x0A"
                           "1234567890"s),
              "1234567890");
    EXPECT_EQ(ParseAuthKey("\x00\x00"s), "");
    EXPECT_FALSE(
        ParseAuthKey("\x00\x0A"
                     "12345"s));
    EXPECT_FALSE(ParseAuthKey("\x00"s));
}

TEST(LoginRequest, CarriesNameHashAndTheMd5Marker) {
    std::string hash = PasswordHash("key", "secret");
    auto tlvs = ParseTlvChain(LoginRequest("123456789", hash));
    ASSERT_TRUE(tlvs);
    ASSERT_GE(tlvs->size(), 4u);
    EXPECT_EQ((*tlvs)[0].type, 0x01);
    EXPECT_EQ((*tlvs)[0].value, "123456789");
    const Tlv* sent = FindTlv(*tlvs, 0x25);
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->value, hash);
    const Tlv* marker = FindTlv(*tlvs, 0x4C);
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->value, "");
    for (uint16_t type : {0x03, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x14, 0x0F, 0x0E}) {
        EXPECT_NE(FindTlv(*tlvs, type), nullptr) << "TLV " << type;
    }
    EXPECT_EQ(FindTlv(*tlvs, 0x02), nullptr) << "no clear or roasted password";
}

TEST(ParseLoginReply, TakesAddressAndCookieOrTheErrorCode) {
    struct Case {
        const char* what;
        std::string data;
        std::optional<LoginReply> expected;
    } cases[] = {
        {"success", EncodeTlv(1, "123") + EncodeTlv(5, "127.0.0.1:5191") + EncodeTlv(6, "cookie"),
         LoginReply{"127.0.0.1:5191", "cookie", 0}},
        {"wrong password", EncodeTlv(1, "123") + EncodeTlv(8, "\x00\x05"s) + EncodeTlv(4, "url"),
         LoginReply{"", "", 5}},
        {"error wins over an address", EncodeTlv(5, "h:1") + EncodeTlv(8, "\x00\x18"s),
         LoginReply{"", "", 0x18}},
        {"no cookie", EncodeTlv(5, "127.0.0.1:5191"), std::nullopt},
        {"empty cookie", EncodeTlv(5, "h:1") + EncodeTlv(6, ""), std::nullopt},
        {"no address", EncodeTlv(6, "cookie"), std::nullopt},
        {"error code zero", EncodeTlv(8, "\x00\x00"s), std::nullopt},
        {"error code cut short", EncodeTlv(8, "\x05"s), std::nullopt},
        {"TLV cut short",
         EncodeTlv(5, "h:1") + "\x00\x06\x00\x09"
                               "abc"s,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto reply = ParseLoginReply(c.data);
        ASSERT_EQ(reply.has_value(), c.expected.has_value());
        if (!reply)
            continue;
        EXPECT_EQ(reply->bosAddress, c.expected->bosAddress);
        EXPECT_EQ(reply->cookie, c.expected->cookie);
        EXPECT_EQ(reply->errorCode, c.expected->errorCode);
    }
}

TEST(LoginErrorText, NamesTheCommonRefusals) {
    EXPECT_EQ(LoginErrorText(5), "wrong number or password (error 5)");
    EXPECT_EQ(LoginErrorText(1), "wrong number or password (error 1)");
    EXPECT_EQ(LoginErrorText(0x18), "connecting too often, try later (error 24)");
    EXPECT_EQ(LoginErrorText(0x11), "account suspended (error 17)");
    EXPECT_EQ(LoginErrorText(0x99), "refused (error 153)");
}

TEST(ParseBosAddress, SplitsHostAndPort) {
    struct Case {
        const char* address;
        std::optional<std::string> host;
        int port;
    } cases[] = {
        {"127.0.0.1:5191", "127.0.0.1", 5191},
        {"bos.example.com", "bos.example.com", 5190},
        {"[::1]:6000", "::1", 6000},
        {"[::1]", "::1", 5190},
        {"::1", "::1", 5190},
        {"host:", std::nullopt, 0},
        {"host:0", std::nullopt, 0},
        {"host:70000", std::nullopt, 0},
        {"host:51a", std::nullopt, 0},
        {":5190", std::nullopt, 0},
        {"", std::nullopt, 0},
        {"[::1", std::nullopt, 0},
        {"[::1]x", std::nullopt, 0},
    };
    for (const auto& c : cases) {
        auto endpoint = ParseBosAddress(c.address, 5190);
        ASSERT_EQ(endpoint.has_value(), c.host.has_value()) << c.address;
        if (!endpoint)
            continue;
        EXPECT_EQ(endpoint->host, *c.host) << c.address;
        EXPECT_EQ(endpoint->port, c.port) << c.address;
    }
}

}  // namespace
}  // namespace qv::oscar
