#include "command_server_fixture.h"
#include "service/command_server/command_protocol.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace qv {
namespace {

using test::PumpedClient;

class CommandServerLimitsTest : public test::CommandServerFixture {};

TEST_F(CommandServerLimitsTest, ALineOverTheLimitEndsOnlyItsOwnConnection) {
    Start("");
    PumpedClient other = Connect();
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"16385 characters", std::string(kMaxCommandLine + 1, 'A') + "\r\n"},
        {"16386 characters without an LF yet", std::string(kMaxCommandLine + 2, 'A')},
    };
    for (const auto& c : cases) {
        PumpedClient client = Connect();
        client.Send(c.bytes);
        EXPECT_TRUE(client.WaitClosed()) << c.name;
        other.SendLine("DATA");
        EXPECT_EQ(other.ReadLine(), "200 " + host.lastReply) << c.name;
    }
}

TEST_F(CommandServerLimitsTest, ALineOfExactlyTheLimitIsAnswered) {
    Start("");
    const std::string line(kMaxCommandLine, 'A');
    PumpedClient client = Connect();
    client.Send(line + "\r\n");
    EXPECT_EQ(client.ReadLine(), "400-Unknown Command");
    EXPECT_EQ(client.ReadLine(), "400 " + line);
}

TEST_F(CommandServerLimitsTest, AClientThatNeverReadsStallsNobodyAndIsClosed) {
    Start("secret");
    // Far more than the socket buffers and the send queue together can hold.
    test::WriteFile(home.File("Events.xml"), std::string(512 * 1024, 'e'));
    PumpedClient reader = ConnectLoggedIn();
    PumpedClient sleeper = ConnectLoggedIn();
    std::string requests;
    for (int i = 0; i < 64; ++i)
        requests += "GETEV\r\n";
    ASSERT_TRUE(sleeper.Send(requests));

    reader.SendLine("DATA");
    EXPECT_EQ(reader.ReadLine(), "200 " + host.lastReply);
    EXPECT_TRUE(PumpUntil([&] { return server.ConnectionCount() == 1; }));
    reader.SendLine("TIMEOUT");
    EXPECT_EQ(reader.ReadLine(), "200 0");
}

// Lowers the process's descriptor limit so that only `spare` more descriptors can be opened,
// and puts it back at the end.
class DescriptorLimit {
  public:
    DescriptorLimit() { ::getrlimit(RLIMIT_NOFILE, &m_saved); }
    ~DescriptorLimit() {
        for (int fd : m_fillers)
            ::close(fd);
        ::setrlimit(RLIMIT_NOFILE, &m_saved);
    }
    // Fills every free descriptor under a low limit, then frees `spare` of them.
    bool LeaveOnly(int spare) {
        rlimit low = m_saved;
        low.rlim_cur = 256;
        if (::setrlimit(RLIMIT_NOFILE, &low) != 0)
            return false;
        for (;;) {
            int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                break;
            m_fillers.push_back(fd);
        }
        return Free(spare);
    }
    bool Free(int count) {
        for (; count > 0; --count) {
            if (m_fillers.empty())
                return false;
            ::close(m_fillers.back());
            m_fillers.pop_back();
        }
        return true;
    }

  private:
    rlimit m_saved{};
    std::vector<int> m_fillers;
};

TEST_F(CommandServerLimitsTest, OutOfDescriptorsNewConnectionsWaitAndOpenOnesAreServed) {
    Start("");
    PumpedClient open = Connect();
    // Once before the limit: the sanitizer's first check of a call needs a descriptor of its own.
    open.SendLine("DATA");
    EXPECT_EQ(open.ReadLine(), "200 " + host.lastReply);
    DescriptorLimit limit;
    ASSERT_TRUE(limit.LeaveOnly(1));
    // The client takes the last descriptor; the kernel queues its connection, and the server
    // cannot accept it.
    PumpedClient waiting(server.TcpPort(), Pumper());
    ASSERT_TRUE(waiting.Connected());
    for (int i = 0; i < 3; ++i) {
        open.SendLine("DATA");
        EXPECT_EQ(open.ReadLine(), "200 " + host.lastReply);
    }
    EXPECT_EQ(server.ConnectionCount(), 1);

    ASSERT_TRUE(limit.Free(1));
    EXPECT_EQ(waiting.ReadLine(), "200 Welcome to Server UPS ");
    EXPECT_EQ(server.ConnectionCount(), 2);
    waiting.SendLine("TIMEOUT");
    EXPECT_EQ(waiting.ReadLine(), "200 0");
}

}  // namespace
}  // namespace qv
