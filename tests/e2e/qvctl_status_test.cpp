// qvctl status against a running service polling the simulator.
#include "e2e/service_fixture.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/published_status.h"
#include "shared/map_memory.h"
#include "shared/status_snapshot.h"
#include "support/file_status.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <csignal>

namespace qv::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kReply = "(231.0 140.0 229.5 025 50.1 13.60 35.0 00000001";
constexpr const char* kPython = "/usr/bin/python3";

// Waits until qvctl status answers with `exitCode` and output holding `text`; the last answer.
ProcessResult StatusOnceIt(ServiceFixture& service, int exitCode, const std::string& text,
                           const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args{"status"};
    args.insert(args.end(), extra.begin(), extra.end());
    ProcessResult result;
    WaitFor(
        [&] {
            result = service.Qvctl(args);
            return result.exitCode == exitCode && result.out.find(text) != std::string::npos;
        },
        10s);
    return result;
}

TEST(QvctlStatus, WithoutARunningServiceTheAnswerIsOne) {
    ServiceFixture service;
    auto none = service.Qvctl({"status"});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err, "qvctl: the service is not running: no status\n");

    // A board held by another program (the desktop manager) but no service keeping its status.
    SystemClock clock;
    TMapMemory board(clock);
    board.SetHandle(PathsForHome(service.Home().Path()).boardName);
    auto noStatus = service.Qvctl({"status", "--json"});
    EXPECT_EQ(noStatus.exitCode, 1);
    EXPECT_EQ(noStatus.err, "qvctl: the service is not running: no status\n");
    EXPECT_TRUE(board.ParamNames().empty());  // and qvctl put nothing there

    EXPECT_EQ(service.Qvctl({"status", "--xml"}).exitCode, 2);
}

TEST(QvctlStatus, ShowsTheReadingsOfTheUpsAndTheLossOfTheLink) {
    ServiceFixture service;
    service.StartSimulator();
    ASSERT_EQ(service.Sim().Send(std::string("reply ") + kReply), "ok");
    ASSERT_EQ(service.Sim().Send("info #MAKER CO      SMART 1000  V1.0"), "ok");
    service.WriteSettings({{"Port", service.PortPath()}, {"Power Control", "dry-run"}});
    service.StartService();

    const std::string expected =
        "Input voltage:   231.0 V\n"
        "Output voltage:  229.5 V\n"
        "Battery voltage: 13.60 V\n"
        "Load:            25 %\n"
        "Frequency:       50.1 Hz\n"
        "Temperature:     35.0 °C\n"
        "Status:          line-interactive, beeper\n"
        "Description:     MAKER CO, SMART 1000, V1.0\n"
        "Link:            up\n"
        "Countdown:       none\n";
    // The description and the first reading come in two polls.
    auto status = StatusOnceIt(service, 0, expected);
    ASSERT_EQ(status.exitCode, 0) << status.err;
    EXPECT_EQ(status.out, expected);
    // Reading the status takes nothing off the board: it is there for the next reader.
    EXPECT_EQ(service.Qvctl({"status"}).out, status.out);

    if (access(kPython, X_OK) == 0) {
        auto json = service.Qvctl({"status", "--json"});
        ASSERT_EQ(json.exitCode, 0) << json.err;
        auto parsed = RunProcess(
            {kPython, "-c",
             "import json, sys\n"
             "d = json.load(sys.stdin)\n"
             "print(d['input_voltage_v'], d['output_voltage_v'], d['battery_voltage_v'],\n"
             "      d['load_percent'], d['frequency_hz'], d['temperature_c'])\n"
             "print('|'.join(d['flags']), '|'.join(d['description']), d['link_lost'],\n"
             "      d['countdown_s'], d['reply'])\n"},
            json.out);
        ASSERT_EQ(parsed.exitCode, 0) << json.out << parsed.err;
        EXPECT_EQ(parsed.out,
                  "231.0 229.5 13.6 25 50.1 35.0\n"
                  "line-interactive|beeper MAKER CO|SMART 1000|V1.0 False 0 " +
                      std::string(kReply + 1) + "\n");
    } else {
        ADD_FAILURE() << kPython << " is missing: the JSON form was not parsed";
    }

    ASSERT_EQ(service.Sim().Send("silent on"), "ok");
    auto lost = StatusOnceIt(service, 2, "Link:            lost\n");
    EXPECT_EQ(lost.exitCode, 2) << lost.out << lost.err;
    auto lostJson = service.Qvctl({"status", "--json"});
    EXPECT_EQ(lostJson.exitCode, 2);
    EXPECT_NE(lostJson.out.find("\"link_lost\": true"), std::string::npos) << lostJson.out;
}

// A UPS that describes itself with terminal controls (C1 as UTF-8 writes them) is not believed:
// what qvctl shows holds no control of any kind.
TEST(QvctlStatus, ADescriptionWithTerminalControlsNeverReachesTheTerminal) {
    ServiceFixture service;
    service.StartSimulator();
    ASSERT_EQ(service.Sim().Send(std::string("reply ") + kReply), "ok");
    ASSERT_EQ(service.Sim().Send("info #ACME \xc2\x9b"
                                 "2J\xc2\x9d"
                                 "0;owned\xc2\x9c  SMART  V1.0"),
              "ok");
    service.WriteSettings({{"Port", service.PortPath()}, {"Power Control", "dry-run"}});
    service.StartService();
    auto status = StatusOnceIt(service, 0, "Link:            up\n");
    ASSERT_EQ(status.exitCode, 0) << status.err;
    ASSERT_TRUE(service.WaitForPolls(10));
    status = service.Qvctl({"status"});
    EXPECT_NE(status.out.find("Description:     unknown\n"), std::string::npos) << status.out;
    for (unsigned char c : status.out)
        EXPECT_TRUE(c >= 0x20 || c == '\n') << "control " << int{c};
    EXPECT_EQ(status.out.find("\xc2\x9b"), std::string::npos);
}

// A service that stops takes its status with it, even from a board that another program keeps.
TEST(QvctlStatus, AStoppedServiceLeavesNoStatusBehind) {
    ServiceFixture service;
    service.Start();
    auto running = StatusOnceIt(service, 0, "Link:            up\n");
    ASSERT_EQ(running.exitCode, 0) << running.out << running.err;
    SystemClock clock;
    TMapMemory manager(clock);
    ASSERT_TRUE(manager.SetHandleIfHeld(PathsForHome(service.Home().Path()).boardName));
    service.Service().Signal(SIGTERM);
    ASSERT_EQ(service.Service().Wait(10s), 0);
    auto stopped = service.Qvctl({"status"});
    EXPECT_EQ(stopped.exitCode, 1);
    EXPECT_EQ(stopped.err, "qvctl: the service is not running: no status\n");
}

// A member of the group may write the board, but not the status: one put there by anyone but
// the service's user is not believed.
TEST(QvctlStatus, AStatusOfAnotherUsersIsNotBelieved) {
    if (::geteuid() != 0)
        GTEST_SKIP() << kNeedsRootForNobody;
    ServiceFixture service;
    const std::string board = PathsForHome(service.Home().Path()).boardName;
    // While no service runs, "nobody" puts a board and a status there that say the link is up.
    std::optional<bool> forged = RunAsNobody([&] {
        WriteFile("/dev/shm" + board, "");
        StatusPublisher status;
        return status.Publish(StatusObjectName(board),
                              "Reply=230.0 140.0 230.0 020 50.0 13.7 35.0 00001001\n"
                              "Info=\nLinkLost=0\nCountdown=0\n") == "";
    });
    ASSERT_EQ(forged, true);
    auto status = service.Qvctl({"status"});
    EXPECT_EQ(status.exitCode, 1);
    EXPECT_EQ(status.out, "");
    EXPECT_EQ(status.err,
              "qvctl: cannot trust the status: the status belongs to a user who is not the "
              "service's\n");
    // The service takes both names back when it starts.
    ::unlink(("/dev/shm" + board).c_str());
    service.Start();
    auto running = StatusOnceIt(service, 0, "Link:            up\n");
    EXPECT_EQ(running.exitCode, 0) << running.err;
}

// A mains failure starts the shutdown countdown, which the status shows running down.
TEST(QvctlStatus, ShowsTheRunningCountdown) {
    ServiceFixture service;
    service.Start({{"TimeOut Server Shutdown", "dword:5"}});
    ASSERT_TRUE(service.WaitForLog("Occur Event #9"));
    ASSERT_EQ(service.Sim().Send("mains off"), "ok");
    auto first = StatusOnceIt(service, 0, "on battery");
    ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
    auto secondsIn = [](const std::string& out) {
        auto at = out.find("Countdown:       ");
        return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 17);
    };
    int start = secondsIn(first.out);
    EXPECT_GT(start, 0) << first.out;
    EXPECT_LE(start, 300) << first.out;
    ProcessResult later;
    EXPECT_TRUE(WaitFor(
        [&] {
            later = service.Qvctl({"status"});
            return secondsIn(later.out) > 0 && secondsIn(later.out) < start;
        },
        10s))
        << later.out;
}

}  // namespace
}  // namespace qv::test
