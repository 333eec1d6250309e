/*
 * Implements the socket steps with redirect_error, so asio failures come back as error codes and
 * are rethrown as std::runtime_error texts that name the peer. ConnectTcp resolves and then
 * connects; ReadExactly, ReadSome and WriteAll each perform one asio operation and pass its error
 * through ThrowFor.
 */
#include "notify/detail/tcp_steps.h"

#include <asio/buffer.hpp>
#include <asio/connect.hpp>
#include <asio/read.hpp>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>
#include <stdexcept>

namespace qv {

namespace {

[[noreturn]] void ThrowFor(std::string_view peer, const std::error_code& error) {
    // End of stream and a reset both read as the peer closing, without the system's text; any
    // other error keeps its message after the peer's name.
    if (error == asio::error::eof || error == asio::error::connection_reset) {
        throw std::runtime_error(std::string(peer) + " closed the connection");
    }
    throw std::runtime_error(std::string(peer) + ": " + error.message());
}

}  // namespace

void FailStep(std::string text) {
    throw std::runtime_error(std::move(text));
}

asio::awaitable<void> ConnectTcp(asio::ip::tcp::socket& socket, asio::ip::tcp::resolver& resolver,
                                 const std::string& host, int port, std::string_view peer) {
    std::error_code error;
    const std::string service = std::to_string(port);
    auto endpoints = co_await resolver.async_resolve(
        host, service, asio::redirect_error(asio::use_awaitable, error));
    // A lookup failure is reported with the peer in parentheses before any connection is tried.
    if (error) {
        throw std::runtime_error("cannot resolve " + host + " (" + std::string(peer) +
                                 "): " + error.message());
    }
    // async_connect tries the resolved endpoints in order and stops at the first that connects.
    co_await asio::async_connect(socket, endpoints,
                                 asio::redirect_error(asio::use_awaitable, error));
    if (error) {
        throw std::runtime_error("cannot connect to " + std::string(peer) + " " + host + ":" +
                                 std::to_string(port) + ": " + error.message());
    }
}

asio::awaitable<std::string> ReadExactly(asio::ip::tcp::socket& socket, size_t count,
                                         std::string_view peer) {
    // The string is sized up front and async_read fills it completely or fails, so a stream that
    // ends early throws instead of returning part of the bytes.
    std::string bytes(count, '\0');
    std::error_code error;
    co_await asio::async_read(socket, asio::buffer(bytes),
                              asio::redirect_error(asio::use_awaitable, error));
    if (error)
        ThrowFor(peer, error);
    co_return bytes;
}

asio::awaitable<void> ReadSome(asio::ip::tcp::socket& socket, std::string& buffer,
                               std::string_view peer) {
    // At most 4096 bytes per call; the buffer grows only after a successful read.
    char chunk[4096];
    std::error_code error;
    size_t length = co_await socket.async_read_some(
        asio::buffer(chunk), asio::redirect_error(asio::use_awaitable, error));
    if (error)
        ThrowFor(peer, error);
    buffer.append(chunk, length);
}

asio::awaitable<void> WriteAll(asio::ip::tcp::socket& socket, std::string_view bytes,
                               std::string_view peer) {
    std::error_code error;
    // async_write completes only once every byte is sent; `bytes` stays alive for that time
    // because the caller awaits this step.
    co_await asio::async_write(socket, asio::buffer(bytes.data(), bytes.size()),
                               asio::redirect_error(asio::use_awaitable, error));
    if (error)
        ThrowFor(peer, error);
}

}  // namespace qv
