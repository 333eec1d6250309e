// The service against the real clients of Network UPS Tools from Debian (nut-client for upsc,
// upscmd and upsmon, python3-nut for PyNUT), on the loopback port the service chose. One
// minute lasts three seconds here.
#include "e2e/peer_process.h"
#include "e2e/service_fixture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qv::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kUpsc = "/usr/bin/upsc";
constexpr const char* kUpscmd = "/usr/bin/upscmd";
// The program itself: /sbin/upsmon runs it only when the system's nut.conf enables it.
constexpr const char* kUpsmon = "/lib/nut/upsmon";
constexpr const char* kUser = "monitor";
// The clients send the password as one word, unquoted: it holds no blank.
constexpr const char* kPassword = "pa55-word";
// The id a machine with no other use for it gives nobody: upsmon leaves root's files alone.
constexpr uid_t kNobody = 65534;

bool Installed(const char* program) {
    return ::access(program, X_OK) == 0;
}

class NutClientsE2e : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* program : {kUpsc, kUpscmd, kUpsmon}) {
            if (!Installed(program))
                GTEST_SKIP() << program << " is missing: scripts/install-deps.sh installs "
                             << "Debian's nut-client";
        }
    }

    void Start(ServiceFixture::SettingList extra = {}) {
        ServiceFixture::SettingList settings{
            {"NUT Server", "dword:1"}, {"NUT Port", "dword:0"},
            {"NUT UPS Name", "rack"},  {"NUT UPS Description", "Rack UPS"},
            {"NUT User", kUser},       {"NUT Password", kPassword}};
        settings.insert(settings.end(), extra.begin(), extra.end());
        service.Start(settings);
        port = service.NutPort();
        ASSERT_NE(port, 0);
        ups = "rack@127.0.0.1:" + std::to_string(port);
        ASSERT_TRUE(service.WaitForLog("Occur Event #14"));  // the first status reply
    }

    ProcessResult Upsc(const std::string& variable = {}) {
        std::vector<std::string> argv{kUpsc, ups};
        if (!variable.empty())
            argv.push_back(variable);
        return RunProcess(argv);
    }
    // Waits until upsc shows `variable` with `value`.
    bool UpscShows(const std::string& variable, const std::string& value) {
        return WaitFor([&] { return Upsc(variable).out == value + "\n"; }, 10s);
    }
    bool Received(const std::string& command) {
        auto received = service.Sim().Received();
        return std::find(received.begin(), received.end(), command) != received.end();
    }

    ServiceFixture service{20};
    int port = 0;
    std::string ups;
};

TEST_F(NutClientsE2e, UpscFollowsTheSimulator) {
    Start();
    ProcessResult all = Upsc();
    EXPECT_EQ(all.exitCode, 0) << all.err;
    for (const char* line : {"ups.status: OL\n", "driver.name: QVManager\n", "device.type: ups\n",
                             "ups.type: line-interactive\n"}) {
        EXPECT_NE(all.out.find(line), std::string::npos) << line << " in\n" << all.out;
    }
    ProcessResult list = RunProcess({kUpsc, "-L", "127.0.0.1:" + std::to_string(port)});
    EXPECT_EQ(list.out, "rack: Rack UPS\n");

    ASSERT_EQ(service.Sim().Send("mains off"), "ok");
    EXPECT_TRUE(UpscShows("ups.status", "OB"));
    ASSERT_EQ(service.Sim().Send("battery low"), "ok");
    EXPECT_TRUE(UpscShows("ups.status", "OB LB"));

    // The readings of the reply, each under its name.
    ASSERT_EQ(service.Sim().Send("reply (231.5 140.0 229.0 031 50.1 13.6 36.0 00000001"), "ok");
    ASSERT_TRUE(UpscShows("input.voltage", "231.5"));
    ProcessResult readings = Upsc();
    for (const char* line :
         {"input.voltage.fault: 140.0\n", "output.voltage: 229.0\n", "ups.load: 31\n",
          "input.frequency: 50.1\n", "battery.voltage: 13.6\n", "ups.temperature: 36.0\n",
          "ups.beeper.status: enabled\n", "ups.status: OL\n"}) {
        EXPECT_NE(readings.out.find(line), std::string::npos) << line << " in\n" << readings.out;
    }

    // A UPS that falls silent is stale, not still "OL".
    ASSERT_EQ(service.Sim().Send("silent on"), "ok");
    ASSERT_TRUE(service.WaitForLog("Occur Event #8"));
    ProcessResult stale = Upsc("ups.status");
    EXPECT_NE(stale.exitCode, 0);
    EXPECT_NE(stale.err.find("Data stale"), std::string::npos) << stale.err;
}

TEST_F(NutClientsE2e, UpscmdRunsTheBatteryTestWithTheUserAndIsRefusedWithout) {
    Start();
    ProcessResult refused =
        RunProcess({kUpscmd, "-u", kUser, "-p", "wrong", ups, "test.battery.start.quick"});
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_NE(refused.err.find("ACCESS-DENIED"), std::string::npos) << refused.err;
    // Asked on standard input for a user it does not get, upscmd gives up.
    ProcessResult anonymous = RunProcess({kUpscmd, ups, "test.battery.start.quick"});
    EXPECT_NE(anonymous.exitCode, 0);
    ASSERT_TRUE(service.WaitForPolls(4));  // anything queued for the UPS has gone by now
    EXPECT_FALSE(Received("T\\r"));

    ProcessResult test =
        RunProcess({kUpscmd, "-u", kUser, "-p", kPassword, ups, "test.battery.start.quick"});
    EXPECT_EQ(test.exitCode, 0) << test.err;
    EXPECT_TRUE(WaitFor([&] { return Received("T\\r"); }, 5s));
    EXPECT_TRUE(service.WaitForLog("NUT INSTCMD test.battery.start.quick from 127.0.0.1"));
}

TEST_F(NutClientsE2e, PyNutListsTheUpsAndItsVariables) {
    Start();
    const std::string script =
        "import PyNUT\n"
        "client = PyNUT.PyNUTClient(host='127.0.0.1', port=" +
        std::to_string(port) +
        ")\n"
        "print(client.GetUPSList())\n"
        "variables = client.GetUPSVars('rack')\n"
        "print(variables[b'ups.status'], variables[b'driver.name'], len(variables))\n";
    ProcessResult result = RunProcess({peers::kSystemPython, "-B", "-c", script});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("{b'rack': b'Rack UPS'}"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("b'OL' b'QVManager'"), std::string::npos) << result.out;
}

// upsmon as a secondary of the service, in a directory of its own: it shuts its machine down
// (a script that leaves a trace and holds until released) when the clients' share of the
// countdown is over, and the service powers off only once it has logged out.
TEST_F(NutClientsE2e, UpsmonShutsDownWhenClientsAreDueAndTheServiceWaitsForIt) {
    Start({{"TimeOut Clients Shutdown", "dword:1"},
           {"TimeOut Server Shutdown", "dword:2"},
           {"TimeOut UPS Shutdown", "dword:3"},
           {"NUT Logout Wait", "dword:300"}});
    TempDir scratch;
    const std::string trace = scratch.File("trace");
    const std::string release = scratch.File("release");
    const std::string notes = scratch.File("notes");
    std::string shutdown = scratch.Script(
        "shutdown.sh", std::string(kUpsc) + " " + ups + " ups.status > " + trace +
                           "\nwhile [ ! -e " + release + " ]; do sleep 0.05; done\n");
    std::string notify = scratch.Script("notify.sh", "echo \"$NOTIFYTYPE\" >> " + notes + "\n");
    WriteFile(scratch.File("upsmon.conf"),
              "MONITOR " + ups + " 1 " + kUser + " \"" + kPassword + "\" secondary\n" +
                  "MINSUPPLIES 1\nSHUTDOWNCMD \"" + shutdown + "\"\nNOTIFYCMD " + notify +
                  "\nNOTIFYFLAG ONBATT EXEC\nNOTIFYFLAG FSD EXEC\n"
                  "POLLFREQ 1\nPOLLFREQALERT 1\nDEADTIME 15\nFINALDELAY 0\n");
    ::chmod(scratch.File("upsmon.conf").c_str(), 0600);
    // As root, upsmon would take over the system's own process-id file: it runs as nobody.
    std::vector<std::string> argv;
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(scratch.Path().c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(::chown(scratch.File("upsmon.conf").c_str(), kNobody, kNobody), 0);
        argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    }
    argv.insert(argv.end(), {"/usr/bin/env", "NUT_CONFPATH=" + scratch.Path(),
                             "NUT_STATEPATH=" + scratch.Path(), "NUT_ALTPIDPATH=" + scratch.Path(),
                             kUpsmon, "-F", "-p", "-D"});
    BackgroundProcess upsmon(argv, scratch.File("upsmon.out"), scratch.File("upsmon.err"));
    ASSERT_TRUE(service.WaitForLog("NUT client 127.0.0.1 logged in to rack"))
        << ReadFile(scratch.File("upsmon.out"));

    ASSERT_EQ(service.Sim().Send("mains off"), "ok");
    // upsmon has seen the UPS on battery, and does not shut down for that alone.
    ASSERT_TRUE(WaitFor([&] { return ReadFile(notes).find("ONBATT") != std::string::npos; }, 10s))
        << ReadFile(scratch.File("upsmon.out"));
    EXPECT_EQ(ReadFile(trace), "");
    // It shuts down once told: the status it saw then holds FSD.
    ASSERT_TRUE(WaitFor([&] { return !ReadFile(trace).empty(); }, 15s));
    EXPECT_EQ(ReadFile(trace), "FSD OB\n");
    EXPECT_NE(ReadFile(notes).find("FSD"), std::string::npos);

    // The service's own end comes and waits for the machine that is still going down.
    ASSERT_TRUE(service.WaitForLog(
        "Shutdown: waiting up to 300 s for NUT clients to log out: 127.0.0.1", 15s));
    EXPECT_EQ(service.Log().find("Shutdowning Windows..."), std::string::npos);
    WriteFile(release, "");
    ASSERT_TRUE(service.WaitForLog("Shutdowning Windows...", 15s));
    const std::string log = service.Log();
    size_t loggedOut = log.find("Shutdown: every NUT client has logged out");
    ASSERT_NE(loggedOut, std::string::npos);
    EXPECT_LT(loggedOut, log.find("Command to UPS: S01"));
    EXPECT_LT(loggedOut, log.find("Shutdowning Windows..."));
    EXPECT_EQ(log.find("Error Shutdown: NUT clients still logged in"), std::string::npos);
}

}  // namespace
}  // namespace qv::test
