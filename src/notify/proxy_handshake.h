#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The requests and replies that open a tunnel through a SOCKS4, SOCKS5 or HTTP proxy.
namespace qv {

// Whether a host name can go into a proxy request as it is: not empty, no blanks or control
// characters (which could end the request line or start a header of their own).
bool ValidProxyTarget(std::string_view host);

// SOCKS4 (the SOCKS 4 protocol note): VN 4, CD 1 (connect), port (2), IPv4 address (4), the
// user id and a NUL.
std::string Socks4Request(const std::array<uint8_t, 4>& address, uint16_t port,
                          std::string_view userId);
inline constexpr size_t kSocks4ReplySize = 8;
// The 8-byte reply (VN 0, CD, port, address): "" when CD is 90 (granted), else why not.
std::string Socks4ReplyError(std::string_view reply);

// SOCKS5 (RFC 1928): the greeting offers "no authentication" and, with a password, also
// "username/password" (RFC 1929).
std::string Socks5Greeting(bool withPassword);
inline constexpr size_t kSocks5ChoiceSize = 2;
inline constexpr uint8_t kSocks5NoAuth = 0x00;
inline constexpr uint8_t kSocks5Password = 0x02;
// The method the proxy chose (VER 5, METHOD), or nothing when the reply is not SOCKS5 or no
// offered method was acceptable (0xFF).
std::optional<uint8_t> Socks5Choice(std::string_view reply);
// RFC 1929: VER 1, ULEN, user, PLEN, password; nothing when either is longer than 255 bytes.
std::optional<std::string> Socks5PasswordRequest(std::string_view user, std::string_view password);
inline constexpr size_t kSocks5PasswordReplySize = 2;
bool Socks5PasswordAccepted(std::string_view reply);
// CONNECT request: VER 5, CMD 1, RSV 0, an IPv4 (ATYP 1) or IPv6 (ATYP 4) address as it is,
// else the name (ATYP 3, length byte), then the port. Nothing for a name over 255 bytes.
std::optional<std::string> Socks5ConnectRequest(std::string_view host, uint16_t port);
// The reply starts with VER, REP, RSV, ATYP and one more byte (the first of the address, or
// the name's length).
inline constexpr size_t kSocks5ReplyHeadSize = 5;
struct Socks5ReplyHead {
    std::string error;     // "" when REP is 0 (succeeded)
    size_t remaining = 0;  // bytes of the bound address and port still to read
};
Socks5ReplyHead ParseSocks5ReplyHead(std::string_view head);

// HTTP CONNECT (RFC 9110 9.3.6) with Basic proxy authentication when a user is given.
std::string HttpConnectRequest(std::string_view host, int port, bool auth, std::string_view user,
                               std::string_view password);
// The response head, through the blank line: "" for a 2xx status, else the status line.
std::string HttpConnectError(std::string_view head);
inline constexpr size_t kHttpHeadLimit = 8192;

}  // namespace qv
