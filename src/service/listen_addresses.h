#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <asio/ip/address.hpp>

namespace qv {

// The addresses of "Listen Addresses" (or of the setting named, which is written the same way):
// IP addresses separated by blanks or commas, or "*" for every address of the machine. Empty,
// with `error` saying why, when the text names none or holds something that is not an IP
// address.
std::vector<asio::ip::address> ParseListenAddresses(std::string_view text, std::string& error,
                                                    std::string_view setting = "Listen Addresses");

}  // namespace qv
