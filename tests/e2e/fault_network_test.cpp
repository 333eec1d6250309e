// Clients that misbehave towards the command server: a thousand at once, one that sends a byte a
// second, overlong lines, random bytes, transfer lengths out of range. Meanwhile another client
// keeps getting its answers, the service keeps polling the UPS, and nothing on disk changes.
#include "e2e/fault_support.h"
#include "e2e/peer_process.h"
#include "e2e/service_fixture.h"
#include "service/command_server/command_protocol.h"
#include "support/line_client.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <climits>
#include <filesystem>
#include <random>
#include <thread>

namespace qv::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kPassword = "secret";

// What a fault has to reach the service with.
struct Target {
    int port;
    ServiceFixture& service;
};

// A misbehaving client (or many) while it lasts; Outcome checks what it got.
class ActiveFault {
  public:
    virtual ~ActiveFault() = default;
    virtual void Outcome() = 0;
};

std::unique_ptr<LineClient> Welcomed(int port) {
    auto client = std::make_unique<LineClient>(port);
    EXPECT_TRUE(client->Connected());
    EXPECT_EQ(client->ReadLine(10s), "200 Welcome to Server UPS ");
    return client;
}

std::unique_ptr<LineClient> LoggedIn(int port) {
    auto client = Welcomed(port);
    client->Send(std::string("LOGIN ") + kPassword);
    EXPECT_EQ(client->ReadLine(10s), "200 OK");
    return client;
}

// 1000 clients at once from 100 addresses, none logging in: no more than "Max Connections"
// (100, the probe holds one) are open at any time, and those that have not logged in keep to
// three quarters of them, the oldest giving way to each newcomer; the welcomed ones that idle
// for the limit before login (six seconds at this time scale) are closed too.
class ThousandClients : public ActiveFault {
  public:
    explicit ThousandClients(Target target) : m_pid(target.service.Service().Pid()) {
        const int before = faults::OpenDescriptors(m_pid);
        for (int i = 0; i < 1000; ++i) {
            std::string from = "127.0.3." + std::to_string(i % 100 + 1);
            m_clients.push_back(std::make_unique<LineClient>(target.port, from.c_str()));
        }
        EXPECT_LE(faults::OpenDescriptors(m_pid), before + 100);  // one may be on its way out
        int closed = 0;
        for (auto& client : m_clients) {
            auto greeting = client->ReadLine(30s);
            if (greeting == "200 Welcome to Server UPS ")
                m_welcomed.push_back(client.get());
            else
                closed += greeting ? 0 : 1;
        }
        EXPECT_GE(m_welcomed.size(), 75u);
        EXPECT_EQ(m_welcomed.size() + static_cast<size_t>(closed), 1000u);
    }
    void Outcome() override {
        int answered = 0;
        int idledOut = 0;
        for (auto* client : m_welcomed) {
            client->Send("DATA");
            auto reply = client->ReadLine(30s);
            answered += reply == "500 Not logged";
            idledOut += reply ? 0 : 1;
        }
        EXPECT_GE(answered, 1);
        EXPECT_EQ(answered + idledOut, static_cast<int>(m_welcomed.size()));
    }

  private:
    int m_pid;
    std::vector<std::unique_ptr<LineClient>> m_clients;
    std::vector<LineClient*> m_welcomed;
};

// A logged-in client that sends its command one byte a second, answered once the line is
// whole (the bytes alone do not keep a connection open: a client that has not logged in would
// reach its idle limit first).
class SlowClient : public ActiveFault {
  public:
    explicit SlowClient(Target target)
        : m_client(LoggedIn(target.port)), m_sender([this] {
              for (char byte : std::string("DATA\r\n")) {
                  m_client->SendBytes(std::string(1, byte));
                  std::this_thread::sleep_for(1s);
              }
          }) {}
    ~SlowClient() override {
        if (m_sender.joinable())
            m_sender.join();
    }
    void Outcome() override {
        m_sender.join();
        auto reply = m_client->ReadLine(10s);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->rfind("200 ", 0), 0u) << *reply;
    }

  private:
    std::unique_ptr<LineClient> m_client;
    std::thread m_sender;
};

// How a client's connection ends after its replies.
enum class End {
    Quit,             // it goes on: QUIT is answered
    ClosedByService,  // the service ends it
    ClientLeaves,     // the client breaks off, and the service notices
};

// Logs in and starts an upload with SETEV, as a client does before it sends a file.
std::unique_ptr<LineClient> Uploading(int port) {
    auto client = LoggedIn(port);
    client->Send("SETEV");
    EXPECT_EQ(client->ReadLine(10s), "200 Ready to Load File Events...");
    return client;
}

// How far a client gets before it misbehaves.
enum class Opening { Welcomed, LoggedIn, Uploading };

std::unique_ptr<LineClient> Opened(int port, Opening opening) {
    switch (opening) {
        case Opening::Welcomed:
            return Welcomed(port);
        case Opening::LoggedIn:
            return LoggedIn(port);
        case Opening::Uploading:
            return Uploading(port);
    }
    return nullptr;
}

// One client sending `bytes` after `opening`; `replies` are the lines it must get before the
// connection ends as `end` says.
class OneClient : public ActiveFault {
  public:
    OneClient(Target target, const std::string& bytes, std::vector<std::string> replies, End end,
              Opening opening = Opening::Welcomed)
        : m_service(target.service),
          m_client(Opened(target.port, opening)),
          m_replies(std::move(replies)),
          m_end(end) {
        m_client->SendBytes(bytes);
    }
    void Outcome() override {
        for (const auto& reply : m_replies)
            EXPECT_EQ(m_client->ReadLine(10s), reply);
        switch (m_end) {
            case End::Quit:
                m_client->Send("QUIT");
                EXPECT_EQ(m_client->ReadLine(10s), "200 Ok");
                break;
            case End::ClosedByService:
                EXPECT_TRUE(m_client->ClosedByPeer(30s));
                break;
            case End::ClientLeaves: {
                size_t gone = m_service.CountInLog("Client disconnected");
                m_client->Close();
                EXPECT_TRUE(WaitFor(
                    [&] { return m_service.CountInLog("Client disconnected") > gone; }, 30s));
                break;
            }
        }
    }

  private:
    ServiceFixture& m_service;
    std::unique_ptr<LineClient> m_client;
    std::vector<std::string> m_replies;
    End m_end;
};

std::unique_ptr<ActiveFault> Line(Target target, const std::string& bytes,
                                  std::vector<std::string> replies, End end) {
    return std::make_unique<OneClient>(target, bytes, std::move(replies), end);
}

// An upload whose transfer starts with `framed`.
std::unique_ptr<ActiveFault> Transfer(Target target, const std::string& framed, End end) {
    return std::make_unique<OneClient>(target, framed, std::vector<std::string>{}, end,
                                       Opening::Uploading);
}

std::string RandomBytes(size_t count) {
    // A fixed seed: the same bytes in every run.
    std::mt19937 random(20261215);
    std::string bytes(count, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(random() & 0xff);
    return bytes;
}

struct NetworkCase {
    const char* name;
    const char* fault;
    const char* mustHappen;
    const char* mustNotBeLost;
    std::unique_ptr<ActiveFault> (*start)(Target target);
    long descriptors;  // the soft limit of open files the service needs, 0 when any will do
};

const NetworkCase kNetworkCases[] = {
    {"ThousandConnections", "1000 clients connected at the same time",
     "up to \"Max Connections\" answered, the others closed at once",
     "polling, the other client's answers, the descriptors after they leave",
     [](Target t) -> std::unique_ptr<ActiveFault> { return std::make_unique<ThousandClients>(t); },
     1200},
    {"OneByteASecond", "a client that sends one byte a second", "its line answered once whole",
     "polling, the other client's answers",
     [](Target t) -> std::unique_ptr<ActiveFault> { return std::make_unique<SlowClient>(t); }, 0},
    {"LineOf16385", "a line of 16385 characters", "that connection ends",
     "polling, the other client's answers",
     [](Target t) { return Line(t, std::string(16385, 'A') + "\r\n", {}, End::ClosedByService); },
     0},
    {"LineOf16385WithoutItsEnd", "16385 characters and no line feed yet",
     "that connection ends without waiting for the line's end",
     "polling, the other client's answers",
     [](Target t) { return Line(t, std::string(16385, 'A'), {}, End::ClosedByService); }, 0},
    {"CommandThenLineOf16385", "a command, then a line of 16385 characters in the same packet",
     "the command answered, then that connection ends", "polling, the other client's answers",
     [](Target t) {
         return Line(t, "DATA\r\n" + std::string(16385, 'A') + "\r\n", {"500 Not logged"},
                     End::ClosedByService);
     },
     0},
    {"LineOf16384", "a line of 16384 characters, the longest taken",
     "answered as an unknown command", "polling, the other client's answers",
     [](Target t) {
         std::string line(16384, 'A');
         return Line(t, line + "\r\n", {"400-Unknown Command", "400 " + line}, End::Quit);
     },
     0},
    {"RandomBytes", "a megabyte of random bytes, then QUIT", "that connection ends",
     "polling, the other client's answers, Events.xml",
     [](Target t) {
         return Line(t, RandomBytes(1 << 20) + "\r\nQUIT\r\n", {}, End::ClosedByService);
     },
     0},
    {"NegativeLength", "SETEV announcing -1 bytes", "that connection ends",
     "Events.xml unchanged, no backup, no temporary file",
     [](Target t) {
         return Transfer(t, LengthPrefix(-1) + "<Events-list/>", End::ClosedByService);
     },
     0},
    {"SetevAndNegativeLengthTogether", "SETEV and a length of -1 in the same packet",
     "SETEV answered, then that connection ends",
     "Events.xml unchanged, no backup, no temporary file",
     [](Target t) -> std::unique_ptr<ActiveFault> {
         return std::make_unique<OneClient>(
             t, "SETEV\r\n" + LengthPrefix(-1),
             std::vector<std::string>{"200 Ready to Load File Events..."}, End::ClosedByService,
             Opening::LoggedIn);
     },
     0},
    {"LowestLength", "SETEV announcing -2147483648 bytes", "that connection ends",
     "Events.xml unchanged, no backup, no temporary file",
     [](Target t) { return Transfer(t, LengthPrefix(INT32_MIN), End::ClosedByService); }, 0},
    {"OneByteTooLong", "SETEV announcing one byte over the largest file", "that connection ends",
     "Events.xml unchanged, no backup, no temporary file",
     [](Target t) {
         return Transfer(t, LengthPrefix(kMaxTransferLength + 1) + std::string(1000, 'x'),
                         End::ClosedByService);
     },
     0},
    {"HugeLength", "SETEV announcing 2147483647 bytes", "that connection ends",
     "Events.xml unchanged, no backup, no temporary file",
     [](Target t) {
         return Transfer(t, LengthPrefix(INT32_MAX) + std::string(1000, 'x'), End::ClosedByService);
     },
     0},
    {"BrokenTransfer", "SETEV announcing 1 MiB, the client gone after 1000 bytes",
     "the service forgets the transfer", "Events.xml unchanged, no backup, no temporary file",
     [](Target t) {
         return Transfer(t, LengthPrefix(kMaxTransferLength) + std::string(1000, 'x'),
                         End::ClientLeaves);
     },
     0},
};

void PrintTo(const NetworkCase& c, std::ostream* out) {
    *out << c.name;
}

// The service with its command server and a logged-in client that keeps asking.
class FaultNetwork : public ::testing::TestWithParam<NetworkCase> {
  protected:
    // The other client is answered and the simulator polled, several times over.
    void ServiceCarriesOn(const char* when) {
        SCOPED_TRACE(when);
        for (int i = 0; i < 3; ++i) {
            m_probe->Send("DATA");
            auto data = m_probe->ReadLine(10s);
            ASSERT_TRUE(data);
            EXPECT_EQ(data->rfind("200 ", 0), 0u) << *data;
            EXPECT_GT(data->size(), 20u) << *data;
            m_probe->Send("TIMEOUT");
            EXPECT_EQ(m_probe->ReadLine(10s), "200 0");
        }
        size_t polls = m_service.Sim().Received().size();
        EXPECT_TRUE(WaitFor([&] { return m_service.Sim().Received().size() >= polls + 3; }, 30s));
    }

    std::vector<std::string> EventsFiles() const {
        std::vector<std::string> names;
        for (const auto& name : faults::DirectoryEntries(m_service.Home().Path())) {
            if (name.find("Events.xml") != std::string::npos || name == "Events.bak")
                names.push_back(name);
        }
        return names;
    }

    ServiceFixture m_service{10};
    int m_port = 0;
    std::unique_ptr<LineClient> m_probe;
};

TEST_P(FaultNetwork, OtherClientsAndPollingCarryOn) {
    const NetworkCase& c = GetParam();
    SCOPED_TRACE(std::string(c.fault) + " -> " + c.mustHappen + "; kept: " + c.mustNotBeLost);
    // The service inherits this process's limit of open files.
    faults::DescriptorLimit limit(std::max(c.descriptors, 1024L) + 100);
    if (limit.Soft() < c.descriptors + 100)
        GTEST_SKIP() << "the hard limit of open files (" << limit.Soft()
                     << ") is too low for this test";
    const std::string events = "<?xml version = \"1.0\"?><Events-list></Events-list>";
    WriteFile(m_service.Home().File("Events.xml"), events);
    m_service.Start({{"As Server", "dword:1"},
                     {"Communication Port", "dword:0"},
                     {"UDP Port", "dword:0"},
                     {"ServerPassword", kPassword}});
    ASSERT_TRUE(m_service.WaitForLog("Occur Event #14", 30s));
    m_port = m_service.TcpPort();
    const int pid = m_service.Service().Pid();
    EXPECT_GE(faults::DescriptorLimitOf(pid), c.descriptors);
    m_probe = LoggedIn(m_port);
    ASSERT_NO_FATAL_FAILURE(ServiceCarriesOn("before the fault"));
    const int descriptors = faults::OpenDescriptors(pid);

    auto fault = c.start(Target{m_port, m_service});
    ASSERT_NO_FATAL_FAILURE(ServiceCarriesOn("during the fault"));
    fault->Outcome();
    fault.reset();

    ASSERT_TRUE(m_service.Service().Running());
    ASSERT_NO_FATAL_FAILURE(ServiceCarriesOn("after the fault"));
    EXPECT_EQ(m_service.File("Events.xml"), events);
    EXPECT_EQ(EventsFiles(), std::vector<std::string>{"Events.xml"});  // no backup, no temporary
    EXPECT_TRUE(WaitFor([&] { return faults::OpenDescriptors(pid) <= descriptors; }, 30s))
        << faults::OpenDescriptors(pid) << " descriptors open, " << descriptors << " before";
}

INSTANTIATE_TEST_SUITE_P(Clients, FaultNetwork, ::testing::ValuesIn(kNetworkCases),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace qv::test
