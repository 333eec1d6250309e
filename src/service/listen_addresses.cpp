/*
 * Turns a setting's text into distinct IP addresses in the order first named, the words split at
 * spaces, tabs and commas. The first word that is not an address sets `error` and yields an empty
 * list, and a "*" anywhere yields the unspecified IPv6 address alone.
 */
#include "service/listen_addresses.h"

#include <algorithm>

namespace qv {

std::vector<asio::ip::address> ParseListenAddresses(std::string_view text, std::string& error,
                                                    std::string_view setting) {
    const std::string quoted = "\"" + std::string(setting) + "\"";
    std::vector<asio::ip::address> addresses;
    bool every = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of(" \t,", start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string word(text.substr(start, end - start));
        start = end + 1;
        // Separators side by side give empty words, so "a, b" names two addresses.
        if (word.empty())
            continue;
        if (word == "*") {
            every = true;
            continue;
        }
        std::error_code invalid;
        asio::ip::address address = asio::ip::make_address(word, invalid);
        if (invalid) {
            error = quoted + ": not an IP address: " + word;
            return {};
        }
        if (std::find(addresses.begin(), addresses.end(), address) == addresses.end())
            addresses.push_back(address);
    }
    // Every address of the machine takes in the ones named beside it.
    if (every)
        return {asio::ip::address_v6::any()};
    // Reached only without "*": text that is empty or all separators sets the error and returns an
    // empty list.
    if (addresses.empty())
        error = quoted + " names no address";
    return addresses;
}

}  // namespace qv
