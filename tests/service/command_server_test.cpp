/*
 * Drives a CommandServer through real loopback sockets. The fixture starts it against a
 * FakeCommandHost, and test clients send CRLF-ended command lines. Each test checks three things:
 * the reply lines, the calls recorded in host.calls and the info lines in host.log. Replies start
 * with a status code: 200 when answered, 500 when refused and 400 for an unknown command. Other
 * tests cover the lifecycle: StopServers closing every connection and zeroing the ports, a later
 * restart, ports already in use, and the UDP echo returning each datagram to its sender.
 */
#include "command_help_text.h"
#include "command_server_fixture.h"
#include "service/command_server/command_protocol.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::PumpedClient;

// Each TEST_F builds a fresh fixture object, so server, host and log state never carries from one
// test to the next.
class CommandServerTest : public test::CommandServerFixture {};

// Splits test::kHelpReply at each CRLF into the lines ReadLine hands back, without their
// terminators, so the Help case can compare the reply line by line.
std::vector<std::string> HelpLines() {
    std::vector<std::string> lines;
    std::string_view rest = test::kHelpReply;
    while (!rest.empty()) {
        size_t end = rest.find("\r\n");
        lines.emplace_back(rest.substr(0, end));
        // Skips the two CRLF bytes so the next search starts at the following line.
        rest.remove_prefix(end + 2);
    }
    return lines;
}

// Runs one connection through a short session. DATA before LOGIN is refused, LOGIN with the
// configured password succeeds, DATA then returns host.lastReply behind "200 ", and QUIT answers
// before the server closes the socket.
TEST_F(CommandServerTest, TheExampleSessionLineByLine) {
    Start("secret");
    PumpedClient client = Connect();
    EXPECT_EQ(server.ConnectionCount(), 1);
    client.SendLine("DATA");
    EXPECT_EQ(client.ReadLine(), "500 Not logged");
    client.SendLine("LOGIN secret");
    EXPECT_EQ(client.ReadLine(), "200 OK");
    client.SendLine("DATA");
    EXPECT_EQ(client.ReadLine(), "200 " + host.lastReply);
    client.SendLine("QUIT");
    EXPECT_EQ(client.ReadLine(), "200 Ok");
    // The server closes after its 200 Ok, but its connection count only falls once the loop has
    // handled that close, so the count is pumped for rather than read at once.
    EXPECT_TRUE(client.WaitClosed());
    EXPECT_TRUE(PumpUntil([&] { return server.ConnectionCount() == 0; }));
    // Only connect, login and disconnect reach the info log here; both DATA commands, refused or
    // answered, add no line.
    EXPECT_EQ(host.log.infos,
              (std::vector<std::string>{"Client connect 127.0.0.1", "Login Command from 127.0.0.1",
                                        "Client disconnected: 127.0.0.1"}));
    // Neither DATA nor QUIT calls into the host.
    EXPECT_TRUE(host.calls.empty());
}

// Crosses every command with three connection states and runs each cell on a new connection, so
// one command's effects cannot leak into the next cell.
TEST_F(CommandServerTest, EveryCommandLoggedInOrNotWithAndWithoutPassword) {
    Start();
    struct Outcome {
        std::vector<std::string> reply;
        std::vector<std::string> calls;
        std::vector<std::string> logs;
    };
    // A refusal is the whole answer; without a password the commands that act on the UPS or
    // the host, or hand out or replace the files, are refused to everyone.
    const Outcome refused{{"500 Not logged"}, {}, {}};
    const Outcome quit{{"200 Ok"}, {}, {"Client disconnected: 127.0.0.1"}};
    const Outcome login{{"200 OK"}, {}, {"Login Command from 127.0.0.1"}};
    const Outcome alreadyLogged{{"500 Already logged"}, {}, {"Login Command from 127.0.0.1"}};
    const Outcome help{HelpLines(), {}, {}};
    // TEST forwards the text "T\r" through SendCommand and answers in three lines ending with a
    // lone dot.
    const Outcome test{{"200 OK", "OK", "."}, {"SendCommand T\r"}, {"Test Command from Clients"}};
    const Outcome data{{"200 " + host.lastReply}, {}, {}};
    // DOWN reads the fake host's default minutes, 3 for the server and 1 for the clients. It puts
    // them in its reply, starts the countdown with them and calls EventsRuner with 5.
    const Outcome down{{"200 Server and Clients Shutdown in 3 and 1 minutes", "OK", "."},
                       {"StartCountdown 3 1", "EventsRuner 5"},
                       {"Down Command from Client 127.0.0.1"}};
    // The fake host's countdownTicks is 0, which CANCEL treats as no shutdown running.
    const Outcome cancel{{"500 Server Not In Shutdown Mode"}, {}, {"Cancel Command from Clients"}};
    // clientsTicks is 0 and no shutdown is due, so TIMEOUT answers the bare number.
    const Outcome timeout{{"200 0"}, {}, {"Timeout Command from Clients"}};
    // infoText is empty by default, so VERSION's reply is "200 " with nothing after the space.
    const Outcome version{{"200 "}, {}, {"GetVersion Command from Clients"}};
    // The home directory holds neither file when GETEV or GETSCH runs, so both are refused after
    // their log line.
    const Outcome getEvents{{"500 Events File Not Found"}, {}, {"GETEV Command from Client"}};
    const Outcome getSchedule{{"500 Schedule File Not Found"}, {}, {"GETSCH Command from Client"}};
    // SETEV first acknowledges and then waits for an upload. Once the test ends it with a zero
    // length field, the server logs the saved path in the home directory and calls ALoadEvents.
    const Outcome setEvents{
        {"200 Ready to Load File Events..."},
        {"ALoadEvents"},
        {"SETEV Command from Client", "Saved Events to File: " + home.File("Events.xml")}};
    const Outcome setSchedule{
        {"200 Ready to Load File Scheduler..."},
        {"ALoadScheduler"},
        {"SETSCH Command from Client", "Saved Schedule to File: " + home.File("Schedule.xml")}};
    // One row per command line, with the expected outcome in each of the three states.
    struct Case {
        std::string line;
        Outcome notLoggedIn;
        Outcome loggedIn;
        Outcome noPassword;
    } cases[] = {
        {"QUIT", quit, quit, quit},
        {"LOGIN secret", login, alreadyLogged, alreadyLogged},
        {"Help", help, help, help},
        {"TEST", refused, test, refused},
        {"DATA", refused, data, data},
        {"DOWN", refused, down, refused},
        {"CANCEL", refused, cancel, refused},
        {"TIMEOUT", refused, timeout, timeout},
        {"VERSION", refused, version, version},
        {"GETEV", refused, getEvents, refused},
        {"GETSCH", refused, getSchedule, refused},
        {"SETEV", refused, setEvents, refused},
        {"SETSCH", refused, setSchedule, refused},
    };
    // The state's integer in the trace below is its position here: 0 NotLoggedIn, 1 LoggedIn, 2
    // NoPassword.
    enum class State { NotLoggedIn, LoggedIn, NoPassword };
    for (const Case& c : cases) {
        for (State state : {State::NotLoggedIn, State::LoggedIn, State::NoPassword}) {
            const Outcome& expected = state == State::NotLoggedIn ? c.notLoggedIn
                                      : state == State::LoggedIn  ? c.loggedIn
                                                                  : c.noPassword;
            SCOPED_TRACE(c.line + " in state " + std::to_string(static_cast<int>(state)));
            // An empty password selects the NoPassword column. In that state LOGIN answers Already
            // logged, and DATA, TIMEOUT and VERSION work without a login while the other acting
            // commands stay refused.
            host.password = state == State::NoPassword ? "" : "secret";
            PumpedClient client = state == State::LoggedIn ? ConnectLoggedIn() : Connect();
            // ConnectLoggedIn's own LOGIN and its log line happen before these marks, so only the
            // command under test is compared.
            host.calls.clear();
            size_t logMark = host.log.infos.size();

            client.SendLine(c.line);
            EXPECT_EQ(ReadLines(client, expected.reply.size()), expected.reply);
            // For SETEV and SETSCH, a zero length field ends the upload with no content. Only
            // after that do the save log line and the ALoadEvents or ALoadScheduler call expected
            // below happen.
            if (expected.reply.back().starts_with("200 Ready to Load"))
                client.Send(LengthField(0));
            // QUIT closes the socket itself, so there is no open connection left to Sync with.
            if (c.line == "QUIT")
                EXPECT_TRUE(client.WaitClosed());
            else
                Sync(client);
            EXPECT_EQ(host.calls, expected.calls);
            EXPECT_EQ(LogsFrom(logMark), expected.logs);

            client.Close();
            // Waiting for zero connections makes sure the next cell starts alone on the server.
            EXPECT_TRUE(PumpUntil([&] { return server.ConnectionCount() == 0; }));
            // Removes what SETEV and SETSCH wrote, with the .bak names beside them, so every cell
            // starts from a home directory without these files.
            for (const char* name : {"Events.xml", "Events.bak", "Schedule.xml", "Schedule.bak"})
                fs::remove(home.File(name));
        }
    }
}

TEST_F(CommandServerTest, LinesAreMatchedByWordWithoutRegardToCase) {
    Start("secret");
    // The rows run in order on one connection, so state carries over. The failed LOGINs leave it
    // logged out, "data" is still refused, the lowercase login succeeds, and every later row runs
    // logged in.
    struct Case {
        const char* line;
        std::vector<std::string> reply;
        std::vector<std::string> calls;
    } cases[] = {
        {"TESTX", {"400-Unknown Command", "400 TESTX"}, {}},
        {" DATA", {"400-Unknown Command", "400  DATA"}, {}},
        {"DA\rTA", {"400-Unknown Command", "400 DA\rTA"}, {}},
        {"LOGIN", {"500 Error password"}, {}},
        {"LOGIN secret other", {"500 Error password"}, {}},
        {"LOGIN Secret", {"500 Error password"}, {}},
        {"LOGIN secre", {"500 Error password"}, {}},
        {"data", {"500 Not logged"}, {}},
        {"login  secret ", {"200 OK"}, {}},
        {"LOGIN secret", {"500 Already logged"}, {}},
        {"TEST foo", {"200 OK", "OK", "."}, {"SendCommand T\r"}},
        {"test", {"200 OK", "OK", "."}, {"SendCommand T\r"}},
        {"timeout now", {"200 0"}, {}},
        {"Data", {"200 " + host.lastReply}, {}},
    };
    // The first word must start the line, as " DATA" shows, and is compared without regard to
    // case; words after it are ignored. LOGIN is the exception: the rest of its line, trimmed,
    // must equal the password exactly. An unknown line is echoed back raw, even with a lone CR
    // inside, after a "400-Unknown Command" line.
    PumpedClient client = Connect();
    for (const auto& c : cases) {
        host.calls.clear();
        client.SendLine(c.line);
        EXPECT_EQ(ReadLines(client, c.reply.size()), c.reply) << c.line;
        Sync(client);
        EXPECT_EQ(host.calls, c.calls) << c.line;
    }
}

// Tabs around the password are trimmed like spaces before it is compared.
TEST_F(CommandServerTest, APasswordWithSurroundingControlCharactersStillLogsIn) {
    Start("secret");
    PumpedClient client = Connect();
    client.SendLine("LOGIN \tsecret\t");
    EXPECT_EQ(client.ReadLine(), "200 OK");
}

// One write carries several lines, and a lone LF also ends a line. The blank lines between them
// produce no reply, so exactly three replies come back, in order. With an empty password, LOGIN
// answers Already logged whatever word follows.
TEST_F(CommandServerTest, LinesArrivingTogetherAreAnsweredInOrderAndEmptyOnesIgnored) {
    Start("");
    PumpedClient client = Connect();
    client.Send("DATA\r\n\n\r\nTIMEOUT\nLOGIN x\r\n");
    EXPECT_EQ(ReadLines(client, 3),
              (std::vector<std::string>{"200 " + host.lastReply, "200 0", "500 Already logged"}));
    Sync(client);
}

// TIMEOUT answers the clients' tick count as a number, such as 240 or 239. When a clients'
// shutdown is due it answers SHUTDOWN instead, whatever the count, as with 17 ticks.
TEST_F(CommandServerTest, TimeoutReportsTheClientsTicksOrShutdown) {
    Start("");
    struct Case {
        int ticks;
        bool due;
        const char* reply;
    } cases[] = {{0, false, "200 0"},
                 {240, false, "200 240"},
                 {239, false, "200 239"},
                 {0, true, "200 SHUTDOWN"},
                 {17, true, "200 SHUTDOWN"}};
    PumpedClient client = Connect();
    for (const auto& c : cases) {
        host.clientsTicks = c.ticks;
        host.clientsShutdownDue = c.due;
        client.SendLine("TIMEOUT");
        EXPECT_EQ(client.ReadLine(), c.reply) << c.ticks << " " << c.due;
    }
    EXPECT_TRUE(host.calls.empty());
}

// Only a countdownTicks above zero counts as a running countdown. Values 1 and 720 call
// StopCountdown, while 0 and -1 are refused with no call.
TEST_F(CommandServerTest, CancelStopsOnlyARunningCountdown) {
    Start("secret");
    struct Case {
        int countdownTicks;
        const char* reply;
        std::vector<std::string> calls;
    } cases[] = {{0, "500 Server Not In Shutdown Mode", {}},
                 {-1, "500 Server Not In Shutdown Mode", {}},
                 {1, "200 Canceled Shutdown Server", {"StopCountdown"}},
                 {720, "200 Canceled Shutdown Server", {"StopCountdown"}}};
    PumpedClient client = ConnectLoggedIn();
    for (const auto& c : cases) {
        host.calls.clear();
        host.countdownTicks = c.countdownTicks;
        client.SendLine("CANCEL");
        EXPECT_EQ(client.ReadLine(), c.reply) << c.countdownTicks;
        EXPECT_EQ(host.calls, c.calls) << c.countdownTicks;
    }
}

// DOWN takes its minutes from the host each time, here 12 and 7. VERSION returns infoText
// verbatim, with its lone CRs inside the one reply line.
TEST_F(CommandServerTest, DownAndVersionReportTheHostsValues) {
    Start("secret");
    host.serverMinutes = 12;
    host.clientsMinutes = 7;
    host.infoText = "#QUORVANE  UPS\rVER 1.0\rX";
    PumpedClient client = ConnectLoggedIn();
    client.SendLine("DOWN");
    EXPECT_EQ(ReadLines(client, 3),
              (std::vector<std::string>{"200 Server and Clients Shutdown in 12 and 7 minutes", "OK",
                                        "."}));
    EXPECT_EQ(host.calls, (std::vector<std::string>{"StartCountdown 12 7", "EventsRuner 5"}));
    client.SendLine("VERSION");
    EXPECT_EQ(client.ReadLine(), "200 #QUORVANE  UPS\rVER 1.0\rX");
}

// StopServers closes both client connections, clears the running flag and reports both ports as 0.
// The host's log gets one disconnect line per connection.
TEST_F(CommandServerTest, StopServersClosesEveryConnection) {
    Start("");
    PumpedClient first = Connect();
    PumpedClient second = Connect();
    EXPECT_EQ(server.ConnectionCount(), 2);
    server.StopServers();
    EXPECT_FALSE(server.Running());
    EXPECT_EQ(server.ConnectionCount(), 0);
    EXPECT_EQ(server.TcpPort(), 0);
    EXPECT_EQ(server.UdpPort(), 0);
    EXPECT_TRUE(first.WaitClosed());
    EXPECT_TRUE(second.WaitClosed());
    std::vector<std::string> disconnects;
    for (const auto& line : host.log.infos) {
        if (line.starts_with("Client disconnected: "))
            disconnects.push_back(line);
    }
    EXPECT_EQ(disconnects.size(), 2u);

    // A later start serves again.
    ASSERT_EQ(server.StartServers(0, 0, test::kLoopback), "");
    PumpedClient third = Connect();
    third.SendLine("TIMEOUT");
    EXPECT_EQ(third.ReadLine(), "200 0");
}

// StartServers on a running server keeps the TCP listener and its open connection, ignoring the
// tcpPort + 1 asked for. The UDP echo is rebound to the requested port, which a second server took
// and then freed.
TEST_F(CommandServerTest, ARunningCommandServerIsLeftAsItIsWhileTheUdpEchoIsReplaced) {
    Start("");
    PumpedClient client = Connect();
    uint16_t tcpPort = server.TcpPort();
    test::FakeCommandHost otherHost;
    NetworkGuard otherGuard(otherHost.log, {});
    CommandServer other(io, otherHost, otherGuard);
    ASSERT_EQ(other.StartServers(0, 0, test::kLoopback), "");
    uint16_t takenUdpPort = other.UdpPort();
    other.StopServers();  // frees a UDP port for the restart below

    EXPECT_EQ(server.StartServers(tcpPort + 1, takenUdpPort, test::kLoopback), "");
    EXPECT_EQ(server.TcpPort(), tcpPort);
    EXPECT_EQ(server.UdpPort(), takenUdpPort);
    client.SendLine("TIMEOUT");
    EXPECT_EQ(client.ReadLine(), "200 0");
}

// A TCP port held by the running server makes StartServers return an error naming the port and "in
// use", and leaves the server stopped. A taken UDP port gets an error naming "UDP port N", with
// UdpPort left at 0. Ports outside 0 to 65535, such as -1 and 65536, are refused before any bind.
TEST_F(CommandServerTest, StartServersOnAPortInUseReturnsTheReason) {
    Start("");
    test::FakeCommandHost otherHost;
    NetworkGuard otherGuard(otherHost.log, {});
    CommandServer other(io, otherHost, otherGuard);
    std::string error = other.StartServers(server.TcpPort(), 0, test::kLoopback);
    EXPECT_NE(error.find(std::to_string(server.TcpPort())), std::string::npos) << error;
    EXPECT_NE(error.find("in use"), std::string::npos) << error;
    EXPECT_FALSE(other.Running());

    error = other.StartServers(0, server.UdpPort(), test::kLoopback);
    EXPECT_NE(error.find("UDP port " + std::to_string(server.UdpPort())), std::string::npos)
        << error;
    EXPECT_EQ(other.UdpPort(), 0);

    for (int port : {-1, 65536}) {
        CommandServer third(io, otherHost, otherGuard);
        EXPECT_NE(third.StartServers(port, 0, test::kLoopback), "") << port;
        EXPECT_FALSE(third.Running());
    }
}

TEST_F(CommandServerTest, UdpDatagramsComeBackUnchangedToTheirSender) {
    Start("");
    // The test socket is bound to loopback on a port the system picks, giving the echo an address
    // to return to.
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    sockaddr_in target = local;
    target.sin_port = htons(server.UdpPort());

    for (const std::string& datagram :
         {std::string("hello"), std::string("\0\r\n\xff", 4), std::string(8192, 'u')}) {
        ASSERT_EQ(::sendto(fd, datagram.data(), datagram.size(), 0,
                           reinterpret_cast<sockaddr*>(&target), sizeof target),
                  static_cast<ssize_t>(datagram.size()));
        // The buffer is larger than the biggest datagram sent, so a truncated or padded echo shows
        // up as a size mismatch.
        std::string echo(9000, '\0');
        sockaddr_in from{};
        socklen_t fromSize = sizeof from;
        ssize_t received = -1;
        EXPECT_TRUE(PumpUntil([&] {
            // MSG_DONTWAIT returns at once when nothing has arrived, letting PumpUntil run the
            // server's loop between tries.
            received = ::recvfrom(fd, echo.data(), echo.size(), MSG_DONTWAIT,
                                  reinterpret_cast<sockaddr*>(&from), &fromSize);
            return received >= 0;
        }));
        ASSERT_GE(received, 0);
        echo.resize(static_cast<size_t>(received));
        EXPECT_EQ(echo, datagram);
        // The echo must come from the server's UDP port.
        EXPECT_EQ(ntohs(from.sin_port), server.UdpPort());
    }
    ::close(fd);
    EXPECT_TRUE(host.calls.empty());
}

}  // namespace
}  // namespace qv
