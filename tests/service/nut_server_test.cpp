// The server for Network UPS Tools' clients on loopback, driven line by line as upsc, upsmon,
// upscmd and PyNUT drive it; every refusal with its word.
#include "nut_server_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace qv {
namespace {

using test::PumpedClient;
using Exchange = std::pair<std::string, std::string>;  // a request and its first reply line

class NutServerTest : public test::NutServerFixture {
  protected:
    // Looks for an exact line among the info lines recorded in host's log.
    bool Logged(const std::string& text) const {
        const auto& infos = host.log.infos;
        return std::find(infos.begin(), infos.end(), text) != infos.end();
    }
};

// Reading needs no login: LIST, GET, VER, NETVER and HELP all answer a fresh connection, and the
// UPS name matches without regard to case but is echoed as sent.
TEST_F(NutServerTest, AnyoneReadsTheUpsWithoutLoggingIn) {
    StartNut();
    PumpedClient client = NutClient();
    EXPECT_EQ(AskList(client, "LIST UPS"),
              (std::vector<std::string>{"BEGIN LIST UPS", "UPS ups \"Rack UPS\"", "END LIST UPS"}));
    EXPECT_EQ(Ask(client, "GET VAR ups ups.status"), "VAR ups ups.status \"OL\"");
    EXPECT_EQ(Ask(client, "get var UPS input.voltage"), "VAR UPS input.voltage \"229.0\"");
    EXPECT_EQ(Ask(client, "GET UPSDESC ups"), "UPSDESC ups \"Rack UPS\"");
    EXPECT_EQ(Ask(client, "NETVER"), "1.3");
    EXPECT_TRUE(Ask(client, "VER").starts_with("Quorvane Manager QVManager "));
    EXPECT_EQ(Ask(client, "HELP"),
              "Commands: HELP VER NETVER GET LIST SET INSTCMD LOGIN LOGOUT USERNAME PASSWORD "
              "STARTTLS PRIMARY MASTER FSD");
    // upsc and upsmon ask for TLS first and go on in the clear when it is not there.
    EXPECT_EQ(Ask(client, "STARTTLS"), "ERR FEATURE-NOT-CONFIGURED");
    // LOGOUT is answered, then the server closes the connection, which WaitClosed confirms.
    EXPECT_EQ(Ask(client, "LOGOUT"), "OK Goodbye");
    EXPECT_TRUE(client.WaitClosed());
}

// A bad line earns one ERR reply, and the connection stays open for the next request.
TEST_F(NutServerTest, BadInputGetsAnErrorAndTheConnectionGoesOn) {
    StartNut();
    PumpedClient client = NutClient();
    const std::vector<Exchange> script{
        {"REQ ups.status", "ERR UNKNOWN-COMMAND"},
        {"GET VAR ups \"ups.status", "ERR INVALID-ARGUMENT"},  // a quote left open
        {"GET VAR ups ups.status\\", "ERR INVALID-ARGUMENT"},  // nothing to escape
        {std::string(5000, 'x'), "ERR TOO-LONG"},
        {"GET VAR \"ups\" \"ups.status\"", "VAR ups ups.status \"OL\""},
    };
    // The 5000-byte line gets TOO-LONG, and the quoted request after it is still served, so
    // nothing of the long line leaks into the next request.
    for (const auto& [request, reply] : script)
        EXPECT_EQ(Ask(client, request), reply) << request.substr(0, 40);
    // An empty line asks nothing: the next reply is the next request's.
    client.Send("\t\n\r\nGET VAR ups ups.load\n");
    // The tab-only line and the bare carriage return get no reply at all; otherwise this read
    // would catch an error line.
    EXPECT_EQ(client.ReadLine("\n"), "VAR ups ups.load \"25\"");
}

// Each case restarts the server with its own identity and plays a script of requests on one fresh
// connection.
TEST_F(NutServerTest, EveryRefusalOfTheCommandsThatNeedTheUser) {
    struct Case {
        const char* name;
        NutIdentity identity;
        // A wrong password is accepted by PASSWORD and refused only at LOGIN or at a later command
        // that needs the user. User name and password cannot be replaced once given, and an empty
        // configured user refuses everyone. INSTCMD needs both but no LOGIN, and FSD needs PRIMARY
        // even after LOGIN.
        std::vector<Exchange> script;
    } cases[] = {
        {"no user name", kIdentity, {{"LOGIN ups", "ERR USERNAME-REQUIRED"}}},
        {"no password",
         kIdentity,
         {{"USERNAME monitor", "OK"},
          {"INSTCMD ups test.battery.start.quick", "ERR PASSWORD-REQUIRED"}}},
        {"a wrong password",
         kIdentity,
         {{"USERNAME monitor", "OK"},
          {"PASSWORD guess", "OK"},
          {"LOGIN ups", "ERR ACCESS-DENIED"},
          {"PASSWORD s3cret", "ERR ALREADY-SET-PASSWORD"},
          {"USERNAME other", "ERR ALREADY-SET-USERNAME"}}},
        {"a wrong user",
         kIdentity,
         {{"USERNAME admin", "OK"},
          {"PASSWORD s3cret", "OK"},
          {"PRIMARY ups", "ERR ACCESS-DENIED"}}},
        {"no user configured",
         {"ups", "", "", ""},
         {{"USERNAME monitor", "OK"},
          {"PASSWORD s3cret", "OK"},
          {"LOGIN ups", "ERR ACCESS-DENIED"}}},
        {"empty names",
         kIdentity,
         {{"USERNAME \"\"", "ERR INVALID-USERNAME"},
          {"PASSWORD \"\"", "ERR INVALID-PASSWORD"},
          {"USERNAME", "ERR INVALID-ARGUMENT"},
          {"PASSWORD a b", "ERR INVALID-ARGUMENT"}}},
        {"another UPS",
         kIdentity,
         {{"USERNAME monitor", "OK"},
          {"PASSWORD s3cret", "OK"},
          {"LOGIN other", "ERR UNKNOWN-UPS"},
          {"INSTCMD other beeper.toggle", "ERR UNKNOWN-UPS"},
          {"FSD other", "ERR UNKNOWN-UPS"}}},
        {"wrong arguments",
         kIdentity,
         {{"LOGIN", "ERR INVALID-ARGUMENT"},
          {"LOGIN ups extra", "ERR INVALID-ARGUMENT"},
          {"PRIMARY", "ERR INVALID-ARGUMENT"},
          {"FSD", "ERR INVALID-ARGUMENT"},
          {"INSTCMD ups", "ERR INVALID-ARGUMENT"}}},
        {"an unknown or unparameterised command",
         kIdentity,
         {{"USERNAME monitor", "OK"},
          {"PASSWORD s3cret", "OK"},
          {"INSTCMD ups load.off", "ERR CMD-NOT-SUPPORTED"},
          {"INSTCMD ups test.battery.start.quick 30", "ERR INVALID-ARGUMENT"}}},
        {"FSD without PRIMARY, LOGIN twice",
         kIdentity,
         {{"USERNAME monitor", "OK"},
          {"PASSWORD s3cret", "OK"},
          {"FSD ups", "ERR ACCESS-DENIED"},
          {"LOGIN ups", "OK"},
          {"LOGIN ups", "ERR ALREADY-LOGGED-IN"},
          {"FSD ups", "ERR ACCESS-DENIED"}}},
        {"nothing to stop",
         kIdentity,
         {{"USERNAME monitor", "OK"},
          {"PASSWORD s3cret", "OK"},
          {"INSTCMD ups shutdown.stop", "ERR INSTCMD-FAILED"}}},
        {"writing",
         kIdentity,
         {{"SET VAR ups ups.status \"OB\"", "ERR READONLY"},
          {"SET VAR ups ups.nothing 1", "ERR VAR-NOT-SUPPORTED"}}},
    };
    // Every script ends in refusals or plain OKs, so afterwards the host must have recorded no
    // call at all.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Stopping first drops the previous case's connection, so each script starts with no user
        // given, under its own identity. NutClient connects to nut.Port(), so the newly picked
        // port is used.
        nut.Stop();
        nut.SetIdentity(c.identity);
        ASSERT_EQ(nut.Start(0, test::kLoopback), "");
        PumpedClient client = NutClient();
        for (const auto& [request, reply] : c.script)
            EXPECT_EQ(Ask(client, request), reply) << request;
    }
    // Nothing reached the UPS or the countdown.
    EXPECT_EQ(nutHost.calls, std::vector<std::string>{});
}

// Each instant command becomes a short text sent to the UPS, and the info log names the command
// and the client's address. A user name and password are enough; no LOGIN is sent.
TEST_F(NutServerTest, InstantCommandsReachTheUpsAndAreLoggedWithTheClientsAddress) {
    StartNut();
    struct Case {
        const char* command;
        const char* call;
    } cases[] = {
        {"test.battery.start.quick", "SendCommand T\r"},
        {"test.battery.start.deep", "SendCommand TL\r"},
        {"test.battery.stop", "SendCommand CT\r"},
        {"beeper.toggle", "SendCommand Q\r"},
    };
    PumpedClient client = NutClient("127.0.0.4");
    Identify(client);
    for (const auto& c : cases) {
        // Cleared per row, so each row sees only the call its command made.
        nutHost.calls.clear();
        EXPECT_EQ(Ask(client, std::string("INSTCMD ups ") + c.command), "OK") << c.command;
        EXPECT_EQ(nutHost.calls, std::vector<std::string>{c.call}) << c.command;
        EXPECT_TRUE(Logged(std::string("NUT INSTCMD ") + c.command + " from 127.0.0.4"));
    }
    // A countdown stops as the command server's CANCEL stops it.
    nutHost.calls.clear();
    // A nonzero tick count means a countdown is running, so shutdown.stop succeeds where zero
    // ticks gave INSTCMD-FAILED.
    nutHost.countdownTicks = 100;
    EXPECT_EQ(Ask(client, "INSTCMD ups shutdown.stop"), "OK");
    EXPECT_EQ(nutHost.calls, std::vector<std::string>{"StopCountdown"});
    // A UPS that does not answer is not sent to; the countdown can still be stopped.
    nutHost.calls.clear();
    // With no UPS view, commands meant for the UPS are refused with DATA-STALE and nothing is
    // sent. Stopping the countdown goes through the host alone.
    nutHost.stale = true;
    EXPECT_EQ(Ask(client, "INSTCMD ups test.battery.start.quick"), "ERR DATA-STALE");
    EXPECT_EQ(Ask(client, "INSTCMD ups shutdown.stop"), "OK");
    EXPECT_EQ(nutHost.calls, std::vector<std::string>{"StopCountdown"});
}

// PRIMARY and its older name MASTER are both granted to a logged-in client. FSD then starts the
// network shutdown once and logs the client's address.
TEST_F(NutServerTest, APrimaryForcesTheShutdownAsDownDoes) {
    StartNut();
    PumpedClient client = LoggedInClient();
    EXPECT_EQ(Ask(client, "PRIMARY ups"), "OK PRIMARY-GRANTED");
    EXPECT_EQ(Ask(client, "MASTER ups"), "OK MASTER-GRANTED");  // the old name
    EXPECT_EQ(Ask(client, "FSD ups"), "OK FSD-SET");
    EXPECT_EQ(nutHost.calls, std::vector<std::string>{"StartNetworkShutdown"});
    EXPECT_TRUE(Logged("NUT FSD Command from 127.0.0.1"));
    // Clients due show as FSD, the moment TIMEOUT answers "200 SHUTDOWN".
    nutHost.clientsDue = true;
    EXPECT_EQ(Ask(client, "GET VAR ups ups.status"), "VAR ups ups.status \"FSD OL\"");
}

// Only logged-in connections count in NUMLOGINS and LIST CLIENT. OnLogout fires once for each
// logged-in connection that ends, whether by LOGOUT or by a dropped socket.
TEST_F(NutServerTest, LoginsAreCountedListedAndEndWithTheConnection) {
    StartNut();
    int logouts = 0;
    nut.OnLogout([&] { ++logouts; });
    PumpedClient first = LoggedInClient("127.0.0.2");
    PumpedClient second = LoggedInClient("127.0.0.3");
    PumpedClient primary = LoggedInClient("127.0.0.5");
    ASSERT_EQ(Ask(primary, "PRIMARY ups"), "OK PRIMARY-GRANTED");
    PumpedClient reader = NutClient("127.0.0.6");
    EXPECT_EQ(Ask(reader, "GET NUMLOGINS ups"), "NUMLOGINS ups 3");
    std::vector<std::string> clients = AskList(reader, "LIST CLIENT ups");
    // Only the CLIENT lines between BEGIN and END are sorted, since the test does not depend on
    // their order.
    std::sort(clients.begin() + 1, clients.end() - 1);
    EXPECT_EQ(clients, (std::vector<std::string>{"BEGIN LIST CLIENT ups", "CLIENT ups 127.0.0.2",
                                                 "CLIENT ups 127.0.0.3", "CLIENT ups 127.0.0.5",
                                                 "END LIST CLIENT ups"}));
    // The primary is no machine the end of the countdown waits for.
    std::vector<std::string> secondaries = nut.Secondaries();
    // Sorted because the order of the addresses is not what is checked.
    std::sort(secondaries.begin(), secondaries.end());
    EXPECT_EQ(secondaries, (std::vector<std::string>{"127.0.0.2", "127.0.0.3"}));

    EXPECT_EQ(Ask(first, "LOGOUT"), "OK Goodbye");
    EXPECT_TRUE(first.WaitClosed());
    EXPECT_EQ(logouts, 1);
    // PumpUntil keeps the loop turning until the server notices the close and counts the logout.
    second.Close();  // gone without a word
    EXPECT_TRUE(PumpUntil([&] { return logouts == 2; }));
    // With both secondaries gone the list is empty even though the primary is still logged in, and
    // NUMLOGINS drops to 1.
    EXPECT_EQ(nut.Secondaries(), std::vector<std::string>{});
    EXPECT_EQ(Ask(reader, "GET NUMLOGINS ups"), "NUMLOGINS ups 1");
    reader.Close();  // a reader that never logged in is no logout
    // Waiting on the connection count lets the reader's close be handled before the logout count
    // is checked; it must stay at 2.
    EXPECT_TRUE(PumpUntil([&] { return nut.ConnectionCount() == 2; }));
    EXPECT_EQ(logouts, 2);
}

// A new description reaches the open connection at once. A changed password closes the logged-in
// connection and leaves none open.
TEST_F(NutServerTest, AChangedUserOrPasswordEndsEveryConnection) {
    StartNut();
    PumpedClient client = LoggedInClient();
    nut.SetIdentity({"ups", "Another description", "monitor", "s3cret"});  // same user
    EXPECT_EQ(Ask(client, "GET UPSDESC ups"), "UPSDESC ups \"Another description\"");
    nut.SetIdentity({"ups", "Rack UPS", "monitor", "changed"});
    EXPECT_TRUE(client.WaitClosed());
    EXPECT_EQ(nut.ConnectionCount(), 0);
}

// The login throttle and the slots are the command server's: one budget per address whichever
// server it talks to.
TEST_F(NutServerTest, TheCommandServerAndThisOneShareOneLoginThrottle) {
    // Two failures per address before the connection is closed, counted by one NetworkGuard that
    // both servers share.
    NetworkGuard::Policy policy = RoomyPolicy();
    policy.logins.failuresBeforeClose = 2;
    NetworkGuard shared(host.log, policy);
    CommandServer commands(io, host, shared);
    NutServer nutServer(io, nutHost, shared);
    host.password = "secret";
    nutServer.SetIdentity(kIdentity);
    ASSERT_EQ(commands.StartServers(0, 0, test::kLoopback), "");
    ASSERT_EQ(nutServer.Start(0, test::kLoopback), "");

    PumpedClient nutClient(nutServer.Port(), Pumper(), "127.0.0.8");
    EXPECT_EQ(Ask(nutClient, "USERNAME monitor"), "OK");
    EXPECT_EQ(Ask(nutClient, "PASSWORD guess"), "OK");
    EXPECT_EQ(Ask(nutClient, "LOGIN ups"), "ERR ACCESS-DENIED");
    // The second failure of the address, on the other server, is its last.
    PumpedClient commandClient = ConnectTo(commands.TcpPort(), "127.0.0.8");
    commandClient.SendLine("LOGIN guess");
    EXPECT_EQ(commandClient.ReadLine(), "500 Error password");
    EXPECT_TRUE(commandClient.WaitClosed());
    EXPECT_EQ(Ask(nutClient, "LOGIN ups"), "ERR ACCESS-DENIED");  // refused untried
    // The failed NUT login is logged as an error naming the address.
    EXPECT_TRUE(std::any_of(host.log.errors.begin(), host.log.errors.end(), [](const auto& line) {
        return line == "Error NutServerLogin: wrong user name or password from 127.0.0.8";
    }));
}

// Both servers cap connections at 4. Three NUT readers that never logged in fill the slots open to
// them, so admitting a newcomer on the command server must close one of them.
TEST_F(NutServerTest, AReaderThatNeverLoggedInGivesWayToANewcomerOnTheCommandServer) {
    // Four slots, one kept for connections that have logged in: three for the others.
    server.SetMaxConnections(4);
    nut.SetMaxConnections(4);
    Start("secret");
    StartNut();
    std::vector<PumpedClient> readers;
    for (const char* from : {"127.0.1.1", "127.0.1.2", "127.0.1.3"}) {
        readers.push_back(NutClient(from));
        EXPECT_EQ(Ask(readers.back(), "GET VAR ups ups.status"), "VAR ups ups.status \"OL\"");
    }
    PumpedClient newcomer = Connect();  // its greeting came: it was admitted
    // The reader that connected first is the one dropped, and the error log names its address. The
    // newest reader is still served.
    EXPECT_TRUE(readers.front().WaitClosed());
    EXPECT_EQ(Ask(readers.back(), "GET VAR ups ups.load"), "VAR ups ups.load \"25\"");
    EXPECT_TRUE(std::any_of(host.log.errors.begin(), host.log.errors.end(), [](const auto& line) {
        return line.starts_with("Error NutServerConnect: closed the connection from 127.0.1.1");
    }));
}

}  // namespace
}  // namespace qv
