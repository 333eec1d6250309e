// Notifications that never finish must not hold up the shutdown: a mail server that refuses,
// hangs or crawls, a program that never ends, a proxy that never answers. Each is the action of
// event 10 with no delay; while it is under way the countdown must fire on its tick and the
// UPS must go on being polled.

#include "e2e/fault_support.h"
#include "e2e/peer_process.h"
#include "e2e/service_fixture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <algorithm>
#include <csignal>
#include <functional>
#include <iostream>
#include <optional>

namespace qv::test {
namespace {

using namespace std::chrono_literals;
using faults::StubbornPeer;

// Unshortened time: a countdown tick lasts its real 250 ms, so "one tick late at most" allows
// exactly what the service promises, and the 20 ticks of a manual shutdown last 5 s. The timer's
// drift (each tick is armed anew when the previous one ends) does not shrink with a time scale,
// so a shortened tick would hold it to a stricter promise than it makes.
constexpr int kScale = 1;
constexpr long long kTickMs = 250 / kScale;
constexpr long long kManualShutdownTicks = 20;

struct NotificationRig {
    ServiceFixture service{kScale};
    faults::SimulatorOnLink sim{service.Home().File("ups"), service.Home().File("sim.sock"), kScale,
                                service.Home().File("qvupssim.log")};
    std::optional<StubbornPeer> peer;
    peers::RefusingPort refusing;  // where nothing listens
    ServiceFixture::SettingList settings;
    std::vector<std::string> eventActions;  // the NAME=VALUE properties of event 10

    std::string ProgramPidFile() const { return service.Home().File("never-ending.sh.pid"); }
};

struct NotificationFault {
    const char* name;
    // Sets up the peer, the settings and the actions of event 10.
    void (*arrange)(NotificationRig&);
    // The action is under way (or, for one that fails at once, has failed).
    bool (*underWay)(NotificationRig&);
};

void MailTo(NotificationRig& rig, int port) {
    rig.settings = {{"SMTPHost", "127.0.0.1"},
                    {"SMTPPort", std::to_string(port)},
                    {"SMTPEmailFrom", "ups@example.org"}};
    rig.eventActions = {"Enable1=True", "Delay1=0", "Email=ops@example.org", "Subject=Mains failed",
                        "Message1=On battery"};
}

void RefusingMailServer(NotificationRig& rig) {
    MailTo(rig, rig.refusing.Number());
}
void HangingMailServer(NotificationRig& rig) {
    rig.peer.emplace(StubbornPeer::Silent());
    MailTo(rig, rig.peer->Port());
}
void SlowMailServer(NotificationRig& rig) {
    rig.peer.emplace(StubbornPeer::Dribbling("220 slow.example.org ESMTP\r\n", 1s));
    MailTo(rig, rig.peer->Port());
}
// A program that runs for as long as the service does; its time limit is an hour.
void NeverEndingProgram(NotificationRig& rig) {
    std::string script = rig.service.Home().File("never-ending.sh");
    WriteFile(
        script,
        "#!/bin/sh\necho $$ > \"$0.pid\"\nwhile kill -0 $PPID 2>/dev/null; do sleep 0.2; done\n");
    ::chmod(script.c_str(), 0755);
    rig.eventActions = {"Enable4=True", "Delay4=0", "Command=" + script, "TimeOut=60"};
}
void SilentSocksProxy(NotificationRig& rig) {
    rig.peer.emplace(StubbornPeer::Silent());
    rig.settings = {{"ICQServer", "127.0.0.1"},
                    {"ICQPort", std::to_string(rig.refusing.Number())},
                    {"ICQUIN", "111222"},
                    {"ICQPassword", "pass"},
                    {"ProxyType", "dword:2"},
                    {"ProxyServer", "127.0.0.1"},
                    {"ProxyPort", std::to_string(rig.peer->Port())}};
    rig.eventActions = {"Enable2=True", "Delay2=0", "UIN=333444", "Message2=Mains failed"};
}

bool PeerReached(NotificationRig& rig) {
    return rig.peer->Accepted() > 0;
}
bool MailRefused(NotificationRig& rig) {
    return rig.service.CountInLog("Error SendMail: ") > 0;
}
bool ProgramStarted(NotificationRig& rig) {
    return !ReadFile(rig.ProgramPidFile()).empty();
}

const NotificationFault kFaults[] = {
    {"MailServerRefuses", RefusingMailServer, MailRefused},
    {"MailServerHangs", HangingMailServer, PeerReached},
    {"MailServerSpeaksOneByteASecond", SlowMailServer, PeerReached},
    {"ProgramNeverEnds", NeverEndingProgram, ProgramStarted},
    {"ProxyNeverAnswers", SilentSocksProxy, PeerReached},
};

void PrintTo(const NotificationFault& fault, std::ostream* out) {
    *out << fault.name;
}

class NotificationFaultE2e : public ::testing::TestWithParam<NotificationFault> {
  protected:
    NotificationRig rig;
};

// How the tick is checked across processes. While the action hangs, the manager's manual
// shutdown is posted on the board: a countdown of 20 ticks, short enough that the timer's own
// drift (each tick is armed anew when the previous one ends) stays far below a tick. The service
// takes the post at its next tick and counts that tick too, so the "S" command is due between
// 19 and 20 ticks after the post; it may come one tick late at most. The post lies between the
// start and the end of qvctl; the command's arrival is the simulator's time stamp, on the same
// clock.
TEST_P(NotificationFaultE2e, TheCountdownFiresOnItsTickWhileTheActionHangs) {
    const NotificationFault& fault = GetParam();
    fault.arrange(rig);
    if (rig.peer) {
        ASSERT_GT(rig.peer->Port(), 0);
    }
    ASSERT_TRUE(rig.sim.Start());
    ServiceFixture::SettingList settings{{"Port", rig.sim.Link()},
                                         {"Debug", "dword:1"},
                                         {"Power Control", "dry-run"},
                                         {"TimeOut Server Shutdown", "dword:1"},
                                         {"TimeOut Clients Shutdown", "dword:1"},
                                         {"TimeOut UPS Shutdown", "dword:3"}};
    settings.insert(settings.end(), rig.settings.begin(), rig.settings.end());
    rig.service.WriteSettings(settings);
    std::vector<std::string> events{"events", "set", "10"};
    events.insert(events.end(), rig.eventActions.begin(), rig.eventActions.end());
    auto set = rig.service.Qvctl(events);
    ASSERT_EQ(set.exitCode, 0) << set.err;
    rig.service.StartService();
    ASSERT_TRUE(rig.service.WaitForLog("Occur Event #14"));

    ASSERT_EQ(rig.sim.Control().Send("mains off"), "ok");
    ASSERT_TRUE(rig.service.WaitForLog("Occur Event #10"));
    ASSERT_TRUE(WaitFor([&] { return fault.underWay(rig); }, 10s)) << rig.service.Log();

    const long long beforePost = faults::LocalMillisecondsNow();
    auto post = rig.service.Qvctl({"board", "post", "UPS", "S"});
    const long long afterPost = faults::LocalMillisecondsNow();
    ASSERT_EQ(post.exitCode, 0) << post.err;
    ASSERT_TRUE(WaitFor(
        [&] { return !faults::SimulatorLogTimes(rig.sim.Log(), "received S01\\r").empty(); }, 10s));
    const long long fired = faults::SimulatorLogTimes(rig.sim.Log(), "received S01\\r").front();
    EXPECT_GE(fired - beforePost, (kManualShutdownTicks - 1) * kTickMs);
    EXPECT_LE(fired - afterPost, (kManualShutdownTicks + 1) * kTickMs);

    // Polled all along: a poll every second, during the 5 s of the countdown.
    auto polls = faults::SimulatorLogTimes(rig.sim.Log(), "received Q1\\r");
    EXPECT_GE(std::count_if(polls.begin(), polls.end(),
                            [&](long long t) { return t > beforePost && t < fired; }),
              3);
    EXPECT_TRUE(rig.service.WaitForLog("Shutdowning Windows..."));
    EXPECT_TRUE(rig.service.Service().Running());
    if (fault.arrange == NeverEndingProgram) {
        EXPECT_EQ(::kill(std::stoi(ReadFile(rig.ProgramPidFile())), 0), 0);  // still running
    }
    // A stop would give the hanging action half a minute; the test has seen what it needs.
    rig.service.Service().Signal(SIGKILL);
}

INSTANTIATE_TEST_SUITE_P(Faults, NotificationFaultE2e, ::testing::ValuesIn(kFaults),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace qv::test
