/*
 * Client addresses are turned into the text the log shows and into the keys the network limits
 * count by.
 */
#include "service/network_guard/peer_key.h"

namespace qv {

namespace {

asio::ip::address Unmapped(const asio::ip::address& address) {
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
    return address;
}

}  // namespace

std::string PeerText(const asio::ip::address& address) {
    return Unmapped(address).to_string();
}

std::string PeerKey(const asio::ip::address& address) {
    asio::ip::address plain = Unmapped(address);
    if (plain.is_v4())
        return plain.to_string();
    asio::ip::address_v6::bytes_type bytes = plain.to_v6().to_bytes();
    // Zeroing the last 8 bytes keeps the 64-bit prefix: 2001:db8::1 and 2001:db8::2 both give
    // "2001:db8::/64".
    for (size_t i = 8; i < bytes.size(); ++i)
        bytes[i] = 0;
    return asio::ip::address_v6(bytes).to_string() + "/64";
}

}  // namespace qv
