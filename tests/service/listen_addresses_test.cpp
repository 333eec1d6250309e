/*
 * Tests ParseListenAddresses, which turns the "Listen Addresses" text into IP addresses or an
 * error. It then starts a CommandServer on explicit address lists to see where it accepts clients.
 */
#include "service/listen_addresses.h"

#include "command_server_fixture.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// Spaces, commas and tabs separate entries, and repeated addresses collapse to one. "*" becomes
// the IPv6 any address and takes the place of every other entry. The error names the setting and
// the first bad entry, and no address is returned with it, even when valid ones came before.
TEST(ListenAddressesTest, AddressesAreReadOrRefusedWithTheReason) {
    struct Case {
        const char* text;
        std::vector<std::string> addresses;
        const char* error;
    } cases[] = {
        {"127.0.0.1 ::1", {"127.0.0.1", "::1"}, ""},
        {" 192.0.2.5,2001:db8::7\t192.0.2.5 ", {"192.0.2.5", "2001:db8::7"}, ""},
        {"*", {"::"}, ""},
        {"127.0.0.1 *", {"::"}, ""},  // every address takes in the one named beside it
        {"", {}, "\"Listen Addresses\" names no address"},
        {" , ", {}, "\"Listen Addresses\" names no address"},
        {"127.0.0.1 localhost", {}, "\"Listen Addresses\": not an IP address: localhost"},
        {"300.1.1.1", {}, "\"Listen Addresses\": not an IP address: 300.1.1.1"},
    };
    for (const auto& c : cases) {
        std::string error;
        std::vector<std::string> shown;
        for (const auto& address : ParseListenAddresses(c.text, error))
            shown.push_back(address.to_string());
        EXPECT_EQ(shown, c.addresses) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

class ListenAddressesServerTest : public test::CommandServerFixture {};
using test::PumpedClient;

// Bound to ::1 alone, the server refuses the fixture's IPv4 loopback client. Bound to the IPv6 any
// address, it accepts that client, so the listener takes IPv4 as well.
TEST_F(ListenAddressesServerTest, AServerListensOnlyWhereItIsTold) {
    host.password = "";
    // IPv6 loopback alone: an IPv4 client is not taken in.
    ASSERT_EQ(server.StartServers(0, 0, {asio::ip::make_address("::1")}), "");
    EXPECT_FALSE(test::PumpedClient(server.TcpPort(), Pumper()).Connected());
    server.StopServers();
    // Every address: IPv4 clients too.
    ASSERT_EQ(server.StartServers(0, 0, {asio::ip::address_v6::any()}), "");
    PumpedClient client = Connect();
    client.SendLine("TIMEOUT");
    EXPECT_EQ(client.ReadLine(), "200 0");
}

TEST_F(ListenAddressesServerTest, AnAddressTheMachineLacksIsPassedOverWhileAnotherServes) {
    host.password = "";
    // 192.0.2.1 is a documentation address no machine has.
    ASSERT_EQ(server.StartServers(
                  0, 0, {asio::ip::make_address("192.0.2.1"), asio::ip::make_address("127.0.0.1")}),
              "");
    EXPECT_EQ(host.log.errors.size(), 2u);  // TCP and UDP
    EXPECT_NE(host.log.errors.at(0).find("192.0.2.1"), std::string::npos) << host.log.errors[0];
    PumpedClient client = Connect();
    client.SendLine("TIMEOUT");
    EXPECT_EQ(client.ReadLine(), "200 0");
    server.StopServers();
    EXPECT_NE(server.StartServers(0, 0, {asio::ip::make_address("192.0.2.1")}), "");
    EXPECT_FALSE(server.Running());
}

}  // namespace
}  // namespace qv
