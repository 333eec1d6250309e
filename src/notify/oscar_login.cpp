/*
 * Builds and reads the login-server exchanges of an OSCAR sign-on, turns login error codes into
 * text, and splits the messaging server's address into host and port. The data flows in this
 * order: AuthKeyRequest, then ParseAuthKey on the reply, then PasswordHash with that key, then
 * LoginRequest with the hash, then ParseLoginReply. The reply's address then goes to
 * ParseBosAddress, and its cookie goes to SignOnData for the next connection. Payloads are built
 * with EncodeTlv and read with ByteReader and ParseTlvChain, and MD5 comes from libtomcrypt.
 */
#include "notify/oscar_login.h"

#include "notify/oscar_frames.h"
#include "shared/text.h"

#include <tomcrypt.h>

namespace qv::oscar {

namespace {

constexpr uint16_t kTlvScreenName = 0x01;
constexpr uint16_t kTlvClientName = 0x03;
constexpr uint16_t kTlvBosAddress = 0x05;
constexpr uint16_t kTlvCookie = 0x06;
constexpr uint16_t kTlvErrorCode = 0x08;
constexpr uint16_t kTlvCountry = 0x0E;
constexpr uint16_t kTlvLanguage = 0x0F;
constexpr uint16_t kTlvDistribution = 0x14;
constexpr uint16_t kTlvClientId = 0x16;
constexpr uint16_t kTlvMajor = 0x17;
constexpr uint16_t kTlvMinor = 0x18;
constexpr uint16_t kTlvLesser = 0x19;
constexpr uint16_t kTlvBuild = 0x1A;
constexpr uint16_t kTlvPasswordHash = 0x25;
constexpr uint16_t kTlvHashOfPassword = 0x4C;

// Appended after the key and the password's MD5 before the outer hash; it must match byte for
// byte.
constexpr std::string_view kHashTrailer = "AOL Instant Messenger (SM)";

// Returns the raw 16-byte digest rather than hex text, so PasswordHash nests a binary digest
// inside the outer hash.
std::string Md5(std::string_view bytes) {
    hash_state state;
    unsigned char digest[16];
    md5_init(&state);
    md5_process(&state, reinterpret_cast<const unsigned char*>(bytes.data()),
                static_cast<unsigned long>(bytes.size()));
    md5_done(&state, digest);
    return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

}  // namespace

std::string SignOnData(std::string_view cookie) {
    std::string data = U32(1);
    // The login connection sends only the version; the cookie TLV is added only when a cookie is
    // given.
    if (!cookie.empty())
        data += EncodeTlv(kTlvCookie, cookie);
    return data;
}

std::string AuthKeyRequest(std::string_view screenName) {
    return EncodeTlv(kTlvScreenName, screenName) + EncodeTlv(0x4B, "") + EncodeTlv(0x5A, "");
}

std::optional<std::string> ParseAuthKey(std::string_view snacData) {
    ByteReader reader(snacData);
    uint16_t length = 0;
    std::string key;
    // The key is length-prefixed, and any bytes after it are ignored.
    if (!reader.ReadU16(length) || !reader.ReadBytes(length, key))
        return std::nullopt;
    return key;
}

std::string PasswordHash(std::string_view key, std::string_view password) {
    // The inner MD5 is the password's 16 raw digest bytes; the empty TLV 0x4C that LoginRequest
    // sends marks the hash as taken over that digest.
    return Md5(std::string(key) + Md5(password) + std::string(kHashTrailer));
}

std::string LoginRequest(std::string_view screenName, std::string_view passwordHash) {
    return EncodeTlv(kTlvScreenName, screenName) + EncodeTlv(kTlvPasswordHash, passwordHash) +
           EncodeTlv(kTlvHashOfPassword, "") + EncodeTlv(kTlvClientName, "Quorvane Manager") +
           EncodeTlv(kTlvClientId, U16(0x010A)) + EncodeTlv(kTlvMajor, U16(20)) +
           EncodeTlv(kTlvMinor, U16(52)) + EncodeTlv(kTlvLesser, U16(0)) +
           EncodeTlv(kTlvBuild, U16(3096)) + EncodeTlv(kTlvDistribution, U32(1085)) +
           EncodeTlv(kTlvLanguage, "en") + EncodeTlv(kTlvCountry, "us");
}

std::optional<LoginReply> ParseLoginReply(std::string_view snacData) {
    auto tlvs = ParseTlvChain(snacData);
    if (!tlvs)
        return std::nullopt;
    LoginReply reply;
    // An error TLV takes precedence over everything else in the reply. A code that is missing, too
    // short or 0 makes the reply unusable, because 0 means no error.
    if (const Tlv* error = FindTlv(*tlvs, kTlvErrorCode)) {
        ByteReader reader(error->value);
        if (!reader.ReadU16(reply.errorCode) || reply.errorCode == 0)
            return std::nullopt;
        return reply;
    }
    const Tlv* address = FindTlv(*tlvs, kTlvBosAddress);
    const Tlv* cookie = FindTlv(*tlvs, kTlvCookie);
    // A success reply needs both the address and a non-empty cookie, because the next connection's
    // SignOnData sends that cookie.
    if (!address || !cookie || cookie->value.empty())
        return std::nullopt;
    reply.bosAddress = address->value;
    reply.cookie = cookie->value;
    return reply;
}

std::string LoginErrorText(uint16_t code) {
    // Codes not listed fall back to "refused". The code is printed in decimal, so 0x1D gives
    // "connecting too often, try later (error 29)".
    const char* meaning = "refused";
    switch (code) {
        case 0x01:
        case 0x04:
        case 0x05:
            meaning = "wrong number or password";
            break;
        case 0x07:
        case 0x08:
            meaning = "unknown or deleted account";
            break;
        case 0x11:
            meaning = "account suspended";
            break;
        case 0x18:
        case 0x1D:
            meaning = "connecting too often, try later";
            break;
        default:
            break;
    }
    return std::string(meaning) + " (error " + std::to_string(code) + ")";
}

std::optional<Endpoint> ParseBosAddress(std::string_view address, int defaultPort) {
    constexpr auto npos = std::string_view::npos;
    std::string_view host = address;
    std::optional<std::string_view> port;
    // In the bracketed form, the host is the text between the brackets and only ":port" may
    // follow. So "[::1]" alone takes defaultPort, while "[::1]x" fails.
    if (!address.empty() && address.front() == '[') {
        size_t close = address.find(']');
        if (close == npos)
            return std::nullopt;
        host = address.substr(1, close - 1);
        std::string_view rest = address.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':')
                return std::nullopt;
            port = rest.substr(1);
        }
    } else if (size_t colon = address.find(':');
               colon != npos && address.find(':', colon + 1) == npos) {
        // One colon separates the port; more than one make a bare IPv6 address.
        host = address.substr(0, colon);
        port = address.substr(colon + 1);
    }
    // For example, "fe80::1" has two colons, so it stays whole as the host with defaultPort, while
    // "example:8080" splits into a host and the port 8080.
    Endpoint endpoint{std::string(host), defaultPort};
    if (port) {
        // A port that is given must parse as a number, or the whole address fails; defaultPort
        // does not replace it.
        auto number = ParseInt(*port);
        if (!number)
            return std::nullopt;
        endpoint.port = *number;
    }
    // The range check also covers defaultPort. "[]" and ":80" fail here because the host is empty.
    if (endpoint.host.empty() || endpoint.port < 1 || endpoint.port > 65535)
        return std::nullopt;
    return endpoint;
}

}  // namespace qv::oscar
