#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The sign-on of an OSCAR client: the MD5 login on the login server (SNAC family 0x17) and the
// opening of a connection. The payloads are the SNAC data that follows the SNAC header.
namespace qv::oscar {

inline constexpr uint16_t kFamilyAuth = 0x17;
inline constexpr uint16_t kAuthLoginRequest = 0x02;
inline constexpr uint16_t kAuthLoginReply = 0x03;
inline constexpr uint16_t kAuthKeyRequest = 0x06;
inline constexpr uint16_t kAuthKeyReply = 0x07;

// The channel-1 data that opens a connection: the FLAP version 1 (4 bytes), followed on the
// messaging (BOS) connection by TLV 6 holding the cookie of the login reply.
std::string SignOnData(std::string_view cookie = {});

// SNAC(17,06) key request: TLV 1 screen name (the decimal number), empty TLVs 0x4B and 0x5A.
std::string AuthKeyRequest(std::string_view screenName);

// The key of SNAC(17,07): key length (2) and the key. Nothing when cut short.
std::optional<std::string> ParseAuthKey(std::string_view snacData);

// The MD5 login hash: MD5(key + MD5(password) + "AOL Instant Messenger (SM)"), 16 bytes.
std::string PasswordHash(std::string_view key, std::string_view password);

// SNAC(17,02) login request: TLV 1 screen name, TLV 0x25 the password hash, empty TLV 0x4C
// (the hash is over MD5(password)), then the client's name, version numbers, language and
// country (TLVs 3, 0x16 to 0x1A, 0x14, 0x0F, 0x0E).
std::string LoginRequest(std::string_view screenName, std::string_view passwordHash);

// SNAC(17,03) login reply: the BOS address (TLV 5, "host:port") and the cookie (TLV 6) on
// success, an error code (TLV 8) on failure.
struct LoginReply {
    std::string bosAddress;
    std::string cookie;
    uint16_t errorCode = 0;  // 0: none given
};

// Nothing when the TLVs are cut short or the reply holds neither an error code nor both the
// address and the cookie.
std::optional<LoginReply> ParseLoginReply(std::string_view snacData);

// "wrong number or password (error 5)" and the like.
std::string LoginErrorText(uint16_t code);

struct Endpoint {
    std::string host;
    int port = 0;
};

// The host and port of a BOS address: "host:port", "host" (then `defaultPort`), or
// "[v6address]:port". Nothing when the host is empty or the port is not 1 to 65535.
std::optional<Endpoint> ParseBosAddress(std::string_view address, int defaultPort);

}  // namespace qv::oscar
