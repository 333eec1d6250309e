#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The messaging (BOS) connection of an OSCAR client: the service family 0x01 exchanges that
// make the client ready, and the plain-text message of family 0x04. The payloads are SNAC data.
namespace qv::oscar {

inline constexpr uint16_t kFamilyService = 0x01;
inline constexpr uint16_t kServiceError = 0x01;
inline constexpr uint16_t kServiceClientReady = 0x02;
inline constexpr uint16_t kServiceServerReady = 0x03;
inline constexpr uint16_t kServiceRateRequest = 0x06;
inline constexpr uint16_t kServiceRateReply = 0x07;
inline constexpr uint16_t kServiceRateAck = 0x08;
inline constexpr uint16_t kServiceVersionsRequest = 0x17;
inline constexpr uint16_t kServiceVersionsReply = 0x18;
inline constexpr uint16_t kServiceSetStatus = 0x1E;

inline constexpr uint16_t kFamilyMessaging = 0x04;
inline constexpr uint16_t kMessagingError = 0x01;
inline constexpr uint16_t kMessagingSend = 0x06;
inline constexpr uint16_t kMessagingHostAck = 0x0C;

// Every SNAC family's error reply (subtype 1) starts with a 2-byte error code.
inline constexpr uint16_t kErrorSubtype = 0x01;

// SNAC(01,03): the families the server offers, 2 bytes each. Nothing for an odd length.
std::optional<std::vector<uint16_t>> ParseFamilies(std::string_view snacData);

// SNAC(01,17): the family versions this client speaks, (family, version) pairs: 1 v4, 4 v1.
std::string VersionsRequest();

// The class ids of SNAC(01,07): a class count (2), that many class records of 35 bytes, each
// starting with its id (2), then the class-to-SNAC groups, which are not needed. Nothing when
// the records are cut short.
std::optional<std::vector<uint16_t>> ParseRateClassIds(std::string_view snacData);

// SNAC(01,08): the acknowledged class ids, 2 bytes each.
std::string RateAck(const std::vector<uint16_t>& classIds);

// SNAC(01,1E): TLV 6 with the status 0 (online, no flags).
std::string SetStatusOnline();

// SNAC(01,02): for each family used, family, version, tool id and tool version (2 bytes each).
std::string ClientReady();

// A message text as it goes on the wire: plain ASCII as it is (charset 0), anything else
// (UTF-8, a byte that is not valid UTF-8 counting as U+FFFD) as UTF-16BE (charset 2).
struct MessageText {
    uint16_t charset = 0;
    std::string bytes;
};
MessageText EncodeMessageText(std::string_view utf8);

// SNAC(04,06) on channel 1: the 8-byte message cookie, channel 1 (2), the recipient's screen
// name (1-byte length + text), TLV 2 with the features fragment (05 01, length, 01) and the
// text fragment (01 01, length, charset, subset 0, text), empty TLV 3 (ask the server to
// acknowledge) and empty TLV 6 (keep the message while the recipient is offline).
std::string SendMessage(std::string_view cookie, std::string_view recipient,
                        const MessageText& text);

// The error code at the start of an error SNAC's data.
std::optional<uint16_t> ParseErrorCode(std::string_view snacData);

// The message cookie (8 bytes) at the start of SNAC(04,0C).
std::optional<std::string> ParseHostAckCookie(std::string_view snacData);

}  // namespace qv::oscar
