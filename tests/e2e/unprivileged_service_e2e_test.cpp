// The service as its installed unit runs it: as the system user quorvane with the groups
// quorvane, dialout and tty, without any capability, against the simulator on a serial line of
// the group dialout. Every way the service reaches out works as that user, and a member of the
// group shares the board with it.
#include "e2e/service_accounts.h"
#include "e2e/service_fixture.h"
#include "e2e/smtp_peer.h"
#include "support/line_client.h"
#include "support/pseudo_terminal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <filesystem>
#include <sstream>

namespace qv::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kRootLine = "Running as root: ";

// The value of a line "Name:\tvalue" of /proc/PID/status, without trailing blanks.
std::string ProcessStatus(int pid, const std::string& name) {
    std::istringstream lines(ReadFile("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(name + ":\t")) {
            line.erase(line.find_last_not_of(' ') + 1);
            return line.substr(name.size() + 2);
        }
    }
    return {};
}

// The ids of an account as /proc and id(1) show them: the primary group, then the groups in
// ascending order.
std::string SortedGroups(const ServiceAccounts::Account& account) {
    std::vector<gid_t> groups = account.groups;
    std::sort(groups.begin(), groups.end());
    std::string text;
    for (gid_t id : groups)
        text += (text.empty() ? "" : " ") + std::to_string(id);
    return text;
}

class UnprivilegedServiceE2e : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!accounts.Available())
            GTEST_SKIP() << kNeedsRootForAccounts;
        // The installation's directory, root's and the group's as the package makes it; the
        // administrator writes the settings and events with qvctl.
        const std::string home = service.Home().Path();
        ASSERT_EQ(::chown(home.c_str(), 0, accounts.Service().gid), 0);
        ASSERT_EQ(::chmod(home.c_str(), 02770), 0);
        service.SetLauncher(accounts.Launcher(accounts.Service()));
        service.SetQvctlLauncher(accounts.Launcher(accounts.Admin()));
    }

    // The simulator on a serial line of the group dialout (root's, 0660, as udev makes them),
    // the settings given on top of the port, Debug and the dry-run power control, the service.
    void Start(const ServiceFixture::SettingList& extra = {}) {
        service.StartSimulator();
        const std::string line = std::filesystem::canonical(service.PortPath()).string();
        ASSERT_EQ(::chown(line.c_str(), 0, accounts.GroupId("dialout")), 0);
        ASSERT_EQ(::chmod(line.c_str(), 0660), 0);
        ServiceFixture::SettingList settings{
            {"Port", line}, {"Debug", "dword:1"}, {"Power Control", "dry-run"}};
        settings.insert(settings.end(), extra.begin(), extra.end());
        service.WriteSettings(settings);
        service.StartService();
        ASSERT_TRUE(service.WaitForLog("Occur Event #9"))
            << service.Log() << ReadFile(service.Home().File("service.err"));
    }
    void FailMains() {
        ASSERT_EQ(service.Sim().Send("mains off"), "ok");
        ASSERT_TRUE(service.WaitForLog("Occur Event #10"));
    }
    void SetEvent(int event, std::vector<std::string> properties) {
        properties.insert(properties.begin(), {"events", "set", std::to_string(event)});
        auto result = service.Qvctl(properties);
        ASSERT_EQ(result.exitCode, 0) << result.err;
    }

    ServiceAccounts accounts;
    ServiceFixture service{10};
};

TEST_F(UnprivilegedServiceE2e, TheServiceRunsAsItsUserWithItsGroupsAndNoCapability) {
    Start();
    const int pid = service.Service().Pid();
    const std::string uid = std::to_string(accounts.Service().uid);
    const std::string gid = std::to_string(accounts.Service().gid);
    EXPECT_EQ(ProcessStatus(pid, "Uid"), uid + "\t" + uid + "\t" + uid + "\t" + uid);
    EXPECT_EQ(ProcessStatus(pid, "Gid"), gid + "\t" + gid + "\t" + gid + "\t" + gid);
    EXPECT_EQ(ProcessStatus(pid, "Groups"), SortedGroups(accounts.Service()));
    for (const char* set : {"CapInh", "CapPrm", "CapEff", "CapBnd", "CapAmb"})
        EXPECT_EQ(ProcessStatus(pid, set), "0000000000000000") << set;
    EXPECT_EQ(ProcessStatus(pid, "NoNewPrivs"), "1");
    EXPECT_EQ(service.CountInLog(kRootLine), 0u) << service.Log();
    EXPECT_EQ(service.CountInLog("\tError"), 0u) << service.Log();
}

TEST_F(UnprivilegedServiceE2e, AMainsFailureEndsInADryRunPowerOff) {
    Start({{"TimeOut Clients Shutdown", "dword:1"}, {"TimeOut Server Shutdown", "dword:1"}});
    FailMains();
    ASSERT_TRUE(service.WaitForLog("Start Countdown: 1"));
    EXPECT_TRUE(service.WaitForLog("Dry run: would power off", 20s)) << service.Log();
    EXPECT_EQ(service.CountInLog("Error Shutdown"), 0u) << service.Log();
}

TEST_F(UnprivilegedServiceE2e, AMailGoesOut) {
    peers::SmtpPeer smtp;
    ASSERT_TRUE(smtp.Started()) << smtp.Errors();
    SetEvent(10, {"Enable1=True", "Delay1=0", "Email=ops@example.org", "Subject=Mains failed",
                  "Message1=On battery."});
    Start({{"SMTPHost", "127.0.0.1"},
           {"SMTPPort", smtp.Port()},
           {"SMTPEmailFrom", "ups@example.org"}});
    FailMains();
    ASSERT_TRUE(smtp.WaitForMails(1, 10s)) << service.Log();
    const auto mail = smtp.Received().at(0);
    EXPECT_EQ(mail.to, std::vector<std::string>{"ops@example.org"});
    EXPECT_NE(mail.data.find("Subject: Mains failed"), std::string::npos) << mail.data;
    EXPECT_EQ(service.CountInLog("Error SendMail"), 0u) << service.Log();
}

// The administrator's terminal is theirs and the group tty's, which may only write to it: the
// service reaches it through that group alone, as wall does.
TEST_F(UnprivilegedServiceE2e, ATerminalMessageReachesATerminalOfTheGroupTty) {
    PseudoTerminal terminal;
    ASSERT_TRUE(terminal.Ok());
    const std::string device = terminal.DevicePath();
    ASSERT_EQ(::chown(device.c_str(), accounts.Admin().uid, accounts.GroupId("tty")), 0);
    ASSERT_EQ(::chmod(device.c_str(), 0620), 0);
    ASSERT_TRUE(accounts.AddLogin("qvadmin", device.substr(std::string("/dev/").size())));
    SetEvent(10, {"Enable3=True", "Delay3=0", "IP=qvadmin", "Message3=Mains failed"});
    Start();
    FailMains();
    std::string shown;
    EXPECT_TRUE(WaitFor(
        [&] {
            shown += ReadAvailable(terminal.Master(), 100);
            return shown.find("Mains failed") != std::string::npos;
        },
        10s))
        << shown << service.Log();
    EXPECT_NE(shown.find("Message from Quorvane Manager at "), std::string::npos) << shown;
    EXPECT_EQ(service.CountInLog("\tError"), 0u) << service.Log();
}

// A program run by an event is the service's user's, with its groups and nothing more.
TEST_F(UnprivilegedServiceE2e, AProgramRunsAsTheServicesUser) {
    const std::string script =
        service.Home().Script("whoami.sh",
                              "{ id -u; id -G; grep ^CapEff /proc/self/status; } > \"$0.tmp\"\n"
                              "mv \"$0.tmp\" \"$0.ran\"");
    SetEvent(10, {"Enable4=True", "Delay4=0", "Command=" + script, "TimeOut=1"});
    Start();
    FailMains();
    ASSERT_TRUE(WaitFor([&] { return !ReadFile(script + ".ran").empty(); }, 10s)) << service.Log();
    // id -G lists the primary group first.
    std::vector<gid_t> groups = accounts.Service().groups;
    std::sort(groups.begin() + 1, groups.end());
    std::string listed;
    for (gid_t id : groups)
        listed += (listed.empty() ? "" : " ") + std::to_string(id);
    EXPECT_EQ(ReadFile(script + ".ran"), std::to_string(accounts.Service().uid) + "\n" + listed +
                                             "\nCapEff:\t0000000000000000\n");
}

TEST_F(UnprivilegedServiceE2e, TheCommandServerServesANetworkClient) {
    Start({{"As Server", "dword:1"},
           {"Communication Port", "dword:0"},
           {"UDP Port", "dword:0"},
           {"ServerPassword", "pa55word"}});
    const int port = service.TcpPort();
    ASSERT_GT(port, 0) << service.Log();
    LineClient client(port);
    ASSERT_TRUE(client.Connected());
    EXPECT_EQ(client.ReadLine(), "200 Welcome to Server UPS ");
    client.Send("LOGIN pa55word");
    EXPECT_EQ(client.ReadLine(), "200 OK");
    client.Send("DATA");
    auto data = client.ReadLine();
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->starts_with("200 ")) << *data;
}

// The administrator reads the service's board and posts a command on it, as the desktop
// manager does: the board is the service user's, which the group's programs take.
TEST_F(UnprivilegedServiceE2e, AMemberOfTheGroupReadsAndPostsOnTheBoard) {
    Start();
    ProcessResult status;
    EXPECT_TRUE(WaitFor(
        [&] {
            status = service.Qvctl({"status"});
            return status.exitCode == 0;
        },
        10s))
        << status.out << status.err;
    EXPECT_NE(status.out.find("Link:            up\n"), std::string::npos) << status.out;
    auto post = service.Qvctl({"board", "post", "UPS", "T\\r"});
    ASSERT_EQ(post.exitCode, 0) << post.err;
    EXPECT_TRUE(WaitFor(
        [&] {
            auto received = service.Sim().Received();
            return std::find(received.begin(), received.end(), "T\\r") != received.end();
        },
        10s));
}

// Started by hand as root, the service says so in its log, once.
TEST(ServiceAsRootE2e, SaysOnceThatItRunsAsRoot) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "the service runs as root only when root starts it";
    ServiceFixture service;
    service.Start();
    ASSERT_TRUE(service.WaitForLog("Service QV Manager Started"));
    ASSERT_TRUE(service.WaitForPolls(3));
    EXPECT_EQ(service.CountInLog(kRootLine), 1u) << service.Log();
}

}  // namespace
}  // namespace qv::test
