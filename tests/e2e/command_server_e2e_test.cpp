/*
 * End-to-end tests of the service's command server, driven over loopback TCP and UDP against the
 * simulated UPS. Each test calls Start first, which writes the settings, launches the service and
 * waits for the first status reply; it then records the listening ports. Only after that does
 * Connect open a LineClient and check the welcome line. The tests cover login rules, readings, the
 * shutdown countdown and cancel, and transfer of the events file. They also cover per-address
 * limits on connections and log lines, UDP echo, and reloads through the board that switch the
 * server or change its password.
 */
#include "e2e/peer_process.h"
#include "e2e/service_fixture.h"
#include "support/line_client.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <filesystem>
#include <regex>

namespace qv::test {
namespace {

using namespace std::chrono_literals;

// The service with its command server on loopback ports that the system picks (or one reserved
// for a test that needs the port before the server listens); one minute lasts three seconds.
class CommandServerE2e : public ::testing::Test {
  protected:
    // Port 0 lets the system pick. The password is only written when non-empty. `extra` is
    // appended after the defaults, so a test can restate a key such as "As Server".
    void Start(const std::string& password, ServiceFixture::SettingList extra = {}) {
        ServiceFixture::SettingList settings{
            {"As Server", "dword:1"},
            {"Communication Port", "dword:" + std::to_string(tcpPort)},
            {"UDP Port", "dword:0"},
            {"TimeOut Server Shutdown", "dword:3"},
            {"TimeOut Clients Shutdown", "dword:1"},
            {"TimeOut UPS Shutdown", "dword:5"}};
        if (!password.empty())
            settings.push_back({"ServerPassword", password});
        settings.insert(settings.end(), extra.begin(), extra.end());
        service.Start(settings);
        // The first status reply: the simulator's UPS is line-interactive.
        ASSERT_TRUE(service.WaitForLog("Occur Event #14"));
        // Ports are read back only when the server listened and no port was reserved. With the
        // server off, tcpPort keeps the reserved number.
        if (tcpPort == 0 && service.CountInLog("listening on TCP port") > 0) {
            tcpPort = service.TcpPort();
            udpPort = service.UdpPort();
        }
    }

    std::unique_ptr<LineClient> Connect() {
        auto client = std::make_unique<LineClient>(tcpPort);
        EXPECT_TRUE(client->Connected());
        // The welcome line ends with a space, and the comparison is exact.
        EXPECT_EQ(client->ReadLine(), "200 Welcome to Server UPS ");
        return client;
    }

    // Scale 20: a 60-second minute lasts 60 / 20 = 3 seconds.
    ServiceFixture service{20};
    int tcpPort = 0;
    int udpPort = 0;
};

TEST_F(CommandServerE2e, TheExampleSessionLineByLine) {
    Start("pa55word");
    auto client = Connect();
    client->Send("DATA");
    // Readings are refused before LOGIN when a password is set.
    EXPECT_EQ(client->ReadLine(), "500 Not logged");
    client->Send("LOGIN pa55word");
    EXPECT_EQ(client->ReadLine(), "200 OK");
    client->Send("DATA");
    auto data = client->ReadLine();
    ASSERT_TRUE(data);
    // The last status reply without its "(".
    EXPECT_TRUE(
        std::regex_match(*data, std::regex(R"(200 (\d+\.\d ){3}\d{3} (\d+\.\d ){3}[01]{8})")))
        << *data;
    client->Send("QUIT");
    EXPECT_EQ(client->ReadLine(), "200 Ok");
    EXPECT_TRUE(client->ClosedByPeer());
}

TEST_F(CommandServerE2e, TimeoutDuringADownCountdownTurnsIntoShutdown) {
    Start("secret");
    auto client = Connect();
    client->Send("LOGIN secret");
    ASSERT_EQ(client->ReadLine(), "200 OK");
    client->Send("TIMEOUT");
    // No countdown runs yet, so the count is 0.
    EXPECT_EQ(client->ReadLine(), "200 0");
    client->Send("DOWN");
    // The 3 and 1 come from "TimeOut Server Shutdown" and "TimeOut Clients Shutdown" in Start.
    EXPECT_EQ(client->ReadLine(), "200 Server and Clients Shutdown in 3 and 1 minutes");
    EXPECT_EQ(client->ReadLine(), "OK");
    EXPECT_EQ(client->ReadLine(), ".");
    EXPECT_TRUE(service.WaitForLog("Occur Event #5 (Shutdown Active)"));
    client->Send("TIMEOUT");
    auto ticks = client->ReadLine();
    ASSERT_TRUE(ticks);
    // substr(4) skips "200 ". The range checks that the count was read early in the countdown.
    int left = std::stoi(ticks->substr(4));
    EXPECT_GT(left, 200);
    EXPECT_LE(left, 240);
    EXPECT_TRUE(WaitFor(
        [&] {
            // Each try sends one TIMEOUT and reads exactly one reply, so lines never fall out of
            // step.
            client->Send("TIMEOUT");
            return client->ReadLine() == std::optional<std::string>("200 SHUTDOWN");
        },
        10s));
    // The first CANCEL stops the shutdown. The second finds nothing to cancel.
    client->Send("CANCEL");
    EXPECT_EQ(client->ReadLine(), "200 Canceled Shutdown Server");
    client->Send("CANCEL");
    EXPECT_EQ(client->ReadLine(), "500 Server Not In Shutdown Mode");
    EXPECT_TRUE(service.WaitForLog("Occur Event #4 (Shutdown Canceled)"));
}

TEST_F(CommandServerE2e, ANewEventsFileIsSavedWithItsBackupAndReloaded) {
    WriteFile(service.Home().File("Events.xml"), "old file");
    Start("secret");
    auto client = Connect();
    client->Send("LOGIN secret");
    ASSERT_EQ(client->ReadLine(), "200 OK");
    std::string document =
        "<?xml version = \"1.0\"?><Events-list><Events><EventID>10</EventID>\r\n"
        "<Enable4>True</Enable4>\r\n<Command>/bin/true</Command>\r\n</Events>\r\n</Events-list>";
    // Counting loads beforehand makes the wait see a new load, not the one at startup.
    size_t loads = service.CountInLog("Loading Events...");
    client->Send("SETEV");
    ASSERT_EQ(client->ReadLine(), "200 Ready to Load File Events...");
    // A 4-byte length prefix, then the document. GETEV answers with the same framing.
    client->SendBytes(LengthPrefix(static_cast<int32_t>(document.size())) + document);
    ASSERT_TRUE(WaitFor([&] { return service.CountInLog("Loading Events...") > loads; }, 5s));
    EXPECT_EQ(service.File("Events.xml"), document);
    // The file that was replaced survives as Events.bak.
    EXPECT_EQ(service.File("Events.bak"), "old file");
    client->Send("GETEV");
    EXPECT_EQ(client->ReadLine(), "200 Sending File Events...");
    EXPECT_EQ(client->ReadBytes(4), LengthPrefix(static_cast<int32_t>(document.size())));
    EXPECT_EQ(client->ReadBytes(document.size()), document);
    client->Send("GETSCH");
    // No schedule file exists in the home, so GETSCH is refused.
    EXPECT_EQ(client->ReadLine(), "500 Schedule File Not Found");
}

TEST_F(CommandServerE2e, OneAddressCannotFillTheServerAndTheNetworkCannotWipeTheLog) {
    Start("secret");
    // One address opens many connections and never logs in: it keeps a few.
    std::vector<std::unique_ptr<LineClient>> squatters;
    // All 30 connections come from the single address 127.0.0.9. Only those that get the welcome
    // line count as kept.
    for (int i = 0; i < 30; ++i)
        squatters.push_back(std::make_unique<LineClient>(tcpPort, "127.0.0.9"));
    size_t open = 0;
    for (auto& squatter : squatters)
        open += squatter->ReadLine() == "200 Welcome to Server UPS " ? 1 : 0;
    EXPECT_LE(open, 10u);
    EXPECT_GE(open, 1u);

    // 2000 addresses guess the password five times each, as fast as they can: 10000 failures,
    // whose lines alone would fill the log past its rotation.
    for (int net = 2; net < 10; ++net) {
        for (int host = 1; host <= 250; ++host) {
            std::string from = "127.0." + std::to_string(net) + "." + std::to_string(host);
            // Each guesser is a new connection from its own loopback address. Reading the welcome
            // line and every reply keeps the guesses one at a time.
            LineClient guesser(tcpPort, from.c_str());
            guesser.ReadLine();
            for (int g = 0; g < 5; ++g) {
                guesser.Send("LOGIN guess" + std::to_string(g));
                guesser.ReadLine();
            }
        }
    }
    // Once the minute is over, one line counts what was held back, and the log was never
    // rotated. The owner gets in once the failures of all addresses no longer spend the
    // minute's budget (a minute is three seconds here).
    EXPECT_TRUE(service.WaitForLog("log lines caused by the network were held back"));
    EXPECT_FALSE(std::filesystem::exists(service.Home().File("QVM.bak")));
    LineClient owner(tcpPort, "127.0.0.2");
    ASSERT_EQ(owner.ReadLine(), "200 Welcome to Server UPS ");
    EXPECT_TRUE(WaitFor(
        [&] {
            owner.Send("LOGIN secret");
            return owner.ReadLine() == "200 OK";
        },
        10s));
    // 10000 failures produced fewer than 1000 log lines.
    EXPECT_LT(service.CountInLog("wrong password from 127.0."), 1000u);
}

TEST_F(CommandServerE2e, UdpDatagramsComeBackUnchanged) {
    Start("");
    // The length 5 is given explicitly so the embedded NUL and the 0xff byte are part of the
    // datagram.
    EXPECT_EQ(UdpExchange(udpPort, std::string("a\0b\xff"
                                               "c",
                                               5)),
              std::string("a\0b\xff"
                          "c",
                          5));
}

TEST_F(CommandServerE2e, TheBoardSwitchesTheServerAndReloadsTheSettings) {
    // A port of its own: it is probed while the server is off.
    peers::ReservedPort reserved;
    // Reserving the port first means the probe at startup targets the port the server would later
    // take.
    tcpPort = reserved.Number();
    Start("", {{"As Server", "dword:0"}});
    EXPECT_FALSE(LineClient(tcpPort).Connected());
    // The new setting is only taken when LoadSettings is posted on the board.
    service.WriteSettings({{"As Server", "dword:1"}});
    ASSERT_EQ(service.Qvctl({"board", "post", "LoadSettings", "True"}).exitCode, 0);
    ASSERT_TRUE(WaitFor([&] { return LineClient(tcpPort).Connected(); }, 15s));
    // Posting AsServer switches the server off directly, with no settings change.
    ASSERT_EQ(service.Qvctl({"board", "post", "AsServer", "False"}).exitCode, 0);
    EXPECT_TRUE(WaitFor([&] { return !LineClient(tcpPort).Connected(); }, 15s));
}

TEST_F(CommandServerE2e, WithoutAPasswordOnlyTheReadingsAreOpen) {
    WriteFile(service.Home().File("Events.xml"), "<Events>token</Events>");
    Start("");
    // With no password, the warning is written exactly once at startup.
    EXPECT_EQ(service.CountInLog("Warning ALoadSettings: the command server has no "
                                 "\"ServerPassword\""),
              1u);
    auto client = Connect();
    client->Send("DATA");
    // Without a password, readings are open.
    EXPECT_NE(client->ReadLine(), "500 Not logged");
    // Each refusal is the whole answer: the next line answers the next command.
    for (const char* command : {"TEST", "DOWN", "CANCEL", "GETEV", "GETSCH", "SETEV", "SETSCH"}) {
        client->Send(command);
        EXPECT_EQ(client->ReadLine(), "500 Not logged") << command;
    }
    client->Send("TIMEOUT");
    EXPECT_EQ(client->ReadLine(), "200 0");
    // Neither DOWN nor TEST took effect: no shutdown event was raised and no test command reached
    // the UPS.
    EXPECT_EQ(service.CountInLog("Occur Event #5"), 0u);
    auto received = service.Sim().Received();
    EXPECT_EQ(std::count(received.begin(), received.end(), "T\\r"), 0);
}

TEST_F(CommandServerE2e, AReloadThatChangesThePasswordClosesEveryConnection) {
    Start("");
    auto opened = Connect();  // logged in at once: there is no password yet
    opened->Send("TIMEOUT");
    ASSERT_EQ(opened->ReadLine(), "200 0");
    // The new password is set, then a reload is posted. A changed password closes the connection
    // that was already logged in.
    ASSERT_EQ(service.Qvctl({"settings", "set", "ServerPassword", "n3w"}).exitCode, 0);
    ASSERT_EQ(service.Qvctl({"board", "post", "LoadSettings", "True"}).exitCode, 0);
    EXPECT_TRUE(WaitFor([&] { return opened->ClosedByPeer(); }, 15s));

    auto fresh = Connect();
    fresh->Send("SETEV");
    // The fresh connection now has to log in before SETEV.
    EXPECT_EQ(fresh->ReadLine(), "500 Not logged");
    fresh->Send("LOGIN n3w");
    EXPECT_EQ(fresh->ReadLine(), "200 OK");
}

TEST_F(CommandServerE2e, AReloadTakesANewPassPhraseAndThePasswordEncryptedUnderIt) {
    Start("old");
    // The pass phrase file is replaced before the password is set and the reload is posted.
    WriteFile(service.Home().File("passphrase.key"), "a new pass phrase\n");
    ASSERT_EQ(service.Qvctl({"settings", "set", "ServerPassword", "new"}).exitCode, 0);
    ASSERT_EQ(service.Qvctl({"board", "post", "LoadSettings", "True"}).exitCode, 0);
    EXPECT_TRUE(WaitFor(
        [&] {
            // Each try opens a new connection, since the reload may close ones opened earlier.
            auto client = Connect();
            client->Send("LOGIN new");
            return client->ReadLine() == std::optional<std::string>("200 OK");
        },
        15s));
}

}  // namespace
}  // namespace qv::test
