// Whoever answers on the UPS line sends replies with control bytes in them, hoping to forge lines
// in the data history and in what network clients read with DATA.
#include "e2e/peer_process.h"
#include "e2e/service_fixture.h"
#include "support/line_client.h"

#include <gtest/gtest.h>
#include <regex>

namespace qv::test {
namespace {

using namespace std::chrono_literals;

const std::string kGood = "(230.0 140.0 230.0 020 50.0 13.7 35.0 00001001";
const std::string kLater = "(231.0 140.0 230.0 020 50.0 13.7 35.0 00001001";
const std::string kStamp = R"(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d)";

std::string Hex(const std::string& bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += kDigits[c >> 4];
        hex += kDigits[c & 0x0F];
    }
    return hex;
}

// Each forgery follows a well-formed flags field and a blank, so that without the check the
// reply would be taken, stored and served whole.
struct Forgery {
    const char* name;
    std::string bytes;
    // Sent as the simulator's status reply ("reply TEXT"), or, for bytes that a control line
    // cannot carry, once as raw bytes ("noise HEX") while the simulator keeps silent.
    bool raw;
};

const Forgery kForgeries[] = {
    {"line feed", kGood + " \n05.03.2024 17:04:09\tFORGED", true},
    {"vertical tab", kGood + " \x0b" + "200 FORGED", false},
    {"form feed", kGood + " \x0c" + "200 FORGED", false},
    {"escape", kGood + " \x1b[2JFORGED", false},
    {"delete", kGood + " \x7f" + "FORGED", false},
};

class HostileUpsE2e : public ::testing::Test {
  protected:
    void SetUp() override {
        service.Start({{"As Server", "dword:1"},
                       {"Communication Port", "dword:0"},
                       {"UDP Port", "dword:0"},
                       {"ServerPassword", "pw"},
                       {"Save Data", "dword:1"}});
        ASSERT_EQ(service.Sim().Send("reply " + kGood), "ok");
        ASSERT_TRUE(service.WaitForLog("Service QV Manager Started"));
        client = std::make_unique<LineClient>(service.TcpPort());
        ASSERT_EQ(client->ReadLine(), "200 Welcome to Server UPS ");
        client->Send("LOGIN pw");
        ASSERT_EQ(client->ReadLine(), "200 OK");
    }

    std::optional<std::string> Data() {
        client->Send("DATA");
        return client->ReadLine();
    }

    void Inject(const Forgery& forgery) {
        if (!forgery.raw) {
            ASSERT_EQ(service.Sim().Send("reply " + forgery.bytes), "ok");
            ASSERT_TRUE(service.WaitForPolls(3));
            return;
        }
        ASSERT_EQ(service.Sim().Send("silent on"), "ok");
        ASSERT_EQ(service.Sim().Send("noise " + Hex(forgery.bytes + "\r")), "ok");
        ASSERT_TRUE(service.WaitForPolls(2));
        ASSERT_EQ(service.Sim().Send("silent off"), "ok");
    }

    ServiceFixture service{20};
    std::unique_ptr<LineClient> client;
};

TEST_F(HostileUpsE2e, ControlBytesReachNeitherTheDataHistoryNorNetworkClients) {
    ASSERT_TRUE(WaitFor([&] { return Data() == "200 " + kGood.substr(1); }, 10s));
    for (const Forgery& forgery : kForgeries) {
        SCOPED_TRACE(forgery.name);
        Inject(forgery);
        EXPECT_EQ(Data(), "200 " + kGood.substr(1));
        EXPECT_FALSE(client->ReadLine(200ms)) << "a second line came with DATA";
    }
    // The service still decodes what the UPS sends.
    ASSERT_EQ(service.Sim().Send("reply " + kLater), "ok");
    EXPECT_TRUE(WaitFor([&] { return Data() == "200 " + kLater.substr(1); }, 10s));
    const std::string history = service.File("Data.txt");
    EXPECT_TRUE(std::regex_match(history, std::regex(kStamp + "\t" + kGood.substr(1) + "\r\n" +
                                                     kStamp + "\t" + kLater.substr(1) + "\r\n")))
        << history;
}

}  // namespace
}  // namespace qv::test
