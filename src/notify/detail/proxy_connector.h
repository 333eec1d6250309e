#pragma once

#include "notify/accounts.h"

#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>
#include <string>
#include <string_view>

namespace qv {

// "HTTPS" and "HTTP" both tunnel with CONNECT: the "HTTP" kind of old messengers was a tunnel
// of its own, and CONNECT serves both here. Other values mean no proxy.
enum class ProxyKind { None, Socks4, Socks5, HttpConnect };
ProxyKind ProxyKindOf(int type);

// A port text as a number: decimal from 1 to 65535, else `fallback`.
int PortOr(std::string_view text, int fallback);

// Connects `socket` to host:port, through the proxy when `proxy` names one: SOCKS4 (the
// target resolved here, the user name as user id when "ProxyAuth" is on), SOCKS5 (the name
// resolved by the proxy; username/password when "ProxyAuth" is on) or HTTP CONNECT (Basic
// authentication when "ProxyAuth" is on). `peer` names the target in error texts; `stage`
// follows the steps so that a timeout can say where it happened. Throws std::runtime_error.
asio::awaitable<void> ConnectThroughProxy(asio::ip::tcp::socket& socket,
                                          asio::ip::tcp::resolver& resolver,
                                          const ProxySettings& proxy, const std::string& host,
                                          int port, std::string_view peer, std::string& stage);

}  // namespace qv
