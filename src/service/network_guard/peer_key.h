#pragma once

#include <string>

#include <asio/ip/address.hpp>

namespace qv {

// What the network limits count by: an IPv4 address (an IPv4 client of a dual-stack socket
// included), or the /64 network of an IPv6 one, whose many addresses cost one subscriber nothing.
std::string PeerKey(const asio::ip::address& address);

// The client's address as the log shows it; an IPv4 client of a dual-stack socket as IPv4.
std::string PeerText(const asio::ip::address& address);

}  // namespace qv
