#pragma once

#include <cerrno>
#include <cstdint>
#include <string>
#include <system_error>
#include <type_traits>

#include <asio/ip/address.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/ip/v6_only.hpp>

namespace qv {

// Opens `socket` (a TCP acceptor or a UDP socket) on `address`: the unspecified IPv6 address
// takes IPv4 as well, or becomes IPv4's where the system has no IPv6; any other IPv6 address
// takes IPv6 alone.
template <typename Socket>
std::error_code Bind(Socket& socket, const asio::ip::address& address, uint16_t port) {
    using Protocol = typename Socket::protocol_type;
    using Endpoint = typename Protocol::endpoint;
    std::error_code error;
    Endpoint endpoint(address, port);
    socket.open(endpoint.protocol(), error);
    if (!error && address.is_v6())
        socket.set_option(asio::ip::v6_only(!address.is_unspecified()), error);
    if (error && address.is_v6() && address.is_unspecified()) {
        std::error_code ignored;
        socket.close(ignored);
        endpoint = Endpoint(asio::ip::address_v4::any(), port);
        socket.open(Protocol::v4(), error);
    }
    if constexpr (std::is_same_v<Socket, asio::ip::tcp::acceptor>) {
        // A restarted server may take its port back while old connections linger in TIME_WAIT.
        if (!error)
            socket.set_option(asio::ip::tcp::acceptor::reuse_address(true), error);
    }
    if (!error)
        socket.bind(endpoint, error);
    return error;
}

inline bool ValidPort(int port) {
    return port >= 0 && port <= 65535;
}

// An address the system does not have (IPv6 switched off, an address given to another
// machine) is passed over while others remain.
inline bool Unavailable(const std::error_code& error) {
    return error.value() == EADDRNOTAVAIL || error == asio::error::address_family_not_supported;
}

// "PORT of ADDRESS", for messages.
inline std::string Where(const asio::ip::address& address, int port) {
    return std::to_string(port) + " of " + address.to_string();
}

}  // namespace qv
