/*
 * Builds the client messages and reads the server replies of three proxy handshakes: SOCKS4
 * connect, SOCKS5 with an optional user and password login, and HTTP CONNECT. Each function
 * handles a single message as a byte string, so the caller does the I/O and the ordering. For
 * SOCKS5, that order is the greeting, then Socks5Choice, then the password exchange when that
 * method is chosen, then the connect request, then ParseSocks5ReplyHead, and finally reading the
 * bytes it reports as remaining. Reply readers give an empty text or a value on success, and an
 * error text or nothing otherwise.
 */
#include "notify/proxy_handshake.h"

#include "shared/base64.h"
#include "shared/text.h"

#include <asio/ip/address.hpp>

namespace qv {

namespace {

// Keeps the low 8 bits, so Byte(0x1F90) is 0x90; Port16 relies on this for the low byte.
char Byte(unsigned value) {
    return static_cast<char>(value & 0xFF);
}

std::string Port16(uint16_t port) {
    // Network byte order: port 8080 (0x1F90) gives the bytes 1F 90.
    return {Byte(port >> 8u), Byte(port)};
}

unsigned ByteAt(std::string_view bytes, size_t at) {
    // Reads the byte as unsigned, so bytes above 0x7F compare as 128 to 255 instead of as negative
    // values.
    return static_cast<unsigned char>(bytes[at]);
}

// RFC 1928 6.
const char* Socks5ReplyText(unsigned code) {
    switch (code) {
        case 1:
            return "general SOCKS server failure";
        case 2:
            return "connection not allowed by ruleset";
        case 3:
            return "network unreachable";
        case 4:
            return "host unreachable";
        case 5:
            return "connection refused";
        case 6:
            return "TTL expired";
        case 7:
            return "command not supported";
        case 8:
            return "address type not supported";
        default:
            return "unknown error";
    }
}

}  // namespace

bool ValidProxyTarget(std::string_view host) {
    if (host.empty())
        return false;
    for (char c : host) {
        // Any byte up to 32 (control characters and space) or 127 makes the host invalid; bytes
        // above 127 are allowed.
        if (static_cast<unsigned char>(c) <= 32 || c == 127)
            return false;
    }
    return true;
}

std::string Socks4Request(const std::array<uint8_t, 4>& address, uint16_t port,
                          std::string_view userId) {
    // Version 4 and command 1 (connect), followed by the port, the IPv4 address and the user id,
    // which ends in a NUL.
    std::string request = {4, 1};
    request += Port16(port);
    for (uint8_t part : address)
        request += Byte(part);
    request += userId;
    request += '\0';
    return request;
}

std::string Socks4ReplyError(std::string_view reply) {
    // A SOCKS4 reply starts with a 0 byte. The status is the second byte, and only 90 means the
    // connection was granted.
    if (reply.size() < kSocks4ReplySize || ByteAt(reply, 0) != 0) {
        return "the proxy did not answer as a SOCKS4 proxy";
    }
    switch (ByteAt(reply, 1)) {
        case 90:
            return {};
        case 92:
            return "SOCKS4 proxy refused: it could not reach the identification service";
        case 93:
            return "SOCKS4 proxy refused the user id";
        default:
            return "SOCKS4 proxy refused the connection";
    }
}

std::string Socks5Greeting(bool withPassword) {
    // Version 5, one method, no authentication. With a password, the count becomes 2 and the
    // password method is offered as well, leaving the choice to the proxy.
    std::string greeting = {5, 1, static_cast<char>(kSocks5NoAuth)};
    if (withPassword) {
        greeting[1] = 2;
        greeting += static_cast<char>(kSocks5Password);
    }
    return greeting;
}

std::optional<uint8_t> Socks5Choice(std::string_view reply) {
    if (reply.size() < kSocks5ChoiceSize || ByteAt(reply, 0) != 5)
        return std::nullopt;
    unsigned method = ByteAt(reply, 1);
    // 0xFF means the proxy accepted none of the offered methods.
    if (method == 0xFF)
        return std::nullopt;
    return static_cast<uint8_t>(method);
}

std::optional<std::string> Socks5PasswordRequest(std::string_view user, std::string_view password) {
    // Each length is sent in a single byte, so a user or password of 256 bytes or more cannot be
    // sent.
    if (user.size() > 255 || password.size() > 255)
        return std::nullopt;
    // Subnegotiation version 1, then the length-prefixed user and the length-prefixed password.
    std::string request = {1, Byte(static_cast<unsigned>(user.size()))};
    request += user;
    request += Byte(static_cast<unsigned>(password.size()));
    request += password;
    return request;
}

bool Socks5PasswordAccepted(std::string_view reply) {
    // The status is the second byte, and 0 means the login was accepted.
    return reply.size() >= kSocks5PasswordReplySize && ByteAt(reply, 1) == 0;
}

std::optional<std::string> Socks5ConnectRequest(std::string_view host, uint16_t port) {
    // Version 5, command 1 (connect) and a reserved 0, followed by the address type and the
    // address.
    std::string request = {5, 1, 0};
    std::error_code error;
    asio::ip::address address = asio::ip::make_address(std::string(host), error);
    // An IP literal is sent as raw bytes (type 1 with 4 bytes, type 4 with 16). Anything else is
    // sent as a domain name for the proxy to resolve.
    if (!error && address.is_v4()) {
        request += '\x01';
        for (uint8_t part : address.to_v4().to_bytes())
            request += Byte(part);
    } else if (!error && address.is_v6()) {
        request += '\x04';
        for (uint8_t part : address.to_v6().to_bytes())
            request += Byte(part);
    } else {
        // A domain name is prefixed by its length in one byte, so an empty name or one longer than
        // 255 bytes fails.
        if (host.empty() || host.size() > 255)
            return std::nullopt;
        request += '\x03';
        request += Byte(static_cast<unsigned>(host.size()));
        request += host;
    }
    // For example, "example.org" on port 443 ends with 03 0B, then the 11 name bytes, then 01 BB.
    return request + Port16(port);
}

Socks5ReplyHead ParseSocks5ReplyHead(std::string_view head) {
    Socks5ReplyHead result;
    if (head.size() < kSocks5ReplyHeadSize || ByteAt(head, 0) != 5) {
        result.error = "the proxy did not answer as a SOCKS5 proxy";
        return result;
    }
    // Any non-zero reply code is a refusal, and its text comes from Socks5ReplyText.
    if (unsigned code = ByteAt(head, 1); code != 0) {
        result.error = std::string("SOCKS5 proxy: ") + Socks5ReplyText(code);
        return result;
    }
    // The head holds the first address byte already; the port (2) follows the address.
    switch (ByteAt(head, 3)) {
        case 1:
            // IPv4: 3 more address bytes plus the 2-byte port, 5 in all.
            result.remaining = 4 - 1 + 2;
            break;
        case 4:
            // IPv6: 15 more address bytes plus the 2-byte port, 17 in all.
            result.remaining = 16 - 1 + 2;
            break;
        case 3:
            // Domain: byte 4 is the name length, so the name bytes and the port remain; a name of
            // 11 bytes leaves 13.
            result.remaining = ByteAt(head, 4) + 2;
            break;
        default:
            result.error = "SOCKS5 proxy answered with an unknown address type";
    }
    return result;
}

std::string HttpConnectRequest(std::string_view host, int port, bool auth, std::string_view user,
                               std::string_view password) {
    // A host that holds a colon is treated as an IPv6 literal and bracketed, so "::1" with port
    // 8080 becomes "[::1]:8080".
    std::string target = host.find(':') != std::string_view::npos ? "[" + std::string(host) + "]"
                                                                  : std::string(host);
    target += ":" + std::to_string(port);
    std::string request = "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n";
    if (auth) {
        // Basic authentication sends the Base64 of "user:password".
        request += "Proxy-Authorization: Basic " +
                   Base64Encode(std::string(user) + ":" + std::string(password)) + "\r\n";
    }
    // A blank line ends the request headers.
    return request + "\r\n";
}

std::string HttpConnectError(std::string_view head) {
    // Only the status line counts: the head up to the first CR or LF, trimmed.
    std::string status = Trim(head.substr(0, head.find_first_of("\r\n")));
    // "HTTP/1.1 200 Connection established"
    if (status.rfind("HTTP/", 0) != 0)
        return "the proxy did not answer as an HTTP proxy";
    size_t blank = status.find(' ');
    // Success needs a code of at least three characters after the first space, starting with 2,
    // that ParseInt reads as a number. So "HTTP/1.1 200 Connection established" passes, while any
    // 3xx, 4xx or 5xx reply is refused and reported with its whole status line.
    if (blank != std::string::npos && status.size() >= blank + 4 && status[blank + 1] == '2' &&
        ParseInt(status.substr(blank + 1, 3))) {
        return {};
    }
    return "HTTP proxy refused: " + status;
}

}  // namespace qv
