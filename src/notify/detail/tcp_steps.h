#pragma once

#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>
#include <cstddef>
#include <string>
#include <string_view>

// The steps of a client conversation over asio coroutines. Each throws std::runtime_error
// with a text naming the peer ("the proxy", "the login server") when it fails; a timer that
// closes the socket or cancels the resolver ends a pending step that way too.
namespace qv {

// Ends a conversation step with `text` (a std::runtime_error).
[[noreturn]] void FailStep(std::string text);

// Resolves `host` and connects to the first address that answers.
asio::awaitable<void> ConnectTcp(asio::ip::tcp::socket& socket, asio::ip::tcp::resolver& resolver,
                                 const std::string& host, int port, std::string_view peer);

// Reads exactly `count` bytes.
asio::awaitable<std::string> ReadExactly(asio::ip::tcp::socket& socket, size_t count,
                                         std::string_view peer);

// Reads what has arrived (at least one byte) and appends it to `buffer`.
asio::awaitable<void> ReadSome(asio::ip::tcp::socket& socket, std::string& buffer,
                               std::string_view peer);

asio::awaitable<void> WriteAll(asio::ip::tcp::socket& socket, std::string_view bytes,
                               std::string_view peer);

}  // namespace qv
