/*
 * End-to-end checks of how QVManager handles signals and the files they make it read. SIGHUP must
 * load the settings and both documents again. FIFOs in the documents' places must be refused
 * without stopping the polling. A missing pass-phrase key must be warned about only at start.
 * SIGTERM must log the stop before the destruction.
 */
#include "e2e/service_fixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <filesystem>

namespace qv::test {
namespace {

using namespace std::chrono_literals;

TEST(ServiceSignals, SighupRereadsTheSettingsAndBothDocuments) {
    ServiceFixture service;
    service.Start({{"Debug", "dword:1"}});
    ASSERT_TRUE(service.WaitForLog("Occur Event #9"));
    const char* loads[] = {"Loading Settings...", "Loading Schedule...", "Loading Events..."};
    std::vector<size_t> before;
    for (const char* load : loads)
        before.push_back(service.CountInLog(load));
    service.Service().Signal(SIGHUP);
    for (size_t i = 0; i < std::size(loads); ++i) {
        EXPECT_TRUE(WaitFor([&] { return service.CountInLog(loads[i]) > before[i]; }, 5s))
            << loads[i];
    }
}

// A member of the group puts FIFOs where the documents and the history are: the reload refuses
// them at once and the service goes on polling, and sees a mains failure.
TEST(ServiceSignals, AFifoInADocumentsPlaceIsRefusedAndPollingGoesOn) {
    ServiceFixture service;
    service.Start({{"Debug", "dword:1"}, {"Save Events", "dword:1"}});
    ASSERT_TRUE(service.WaitForLog("Occur Event #9"));
    // Each file is removed first because mkfifo fails when the name already exists.
    for (const char* name : {"Schedule.xml", "Events.xml", "Events.txt"}) {
        std::filesystem::remove(service.Home().File(name));
        ASSERT_EQ(::mkfifo(service.Home().File(name).c_str(), 0660), 0) << name;
    }
    service.Service().Signal(SIGHUP);
    EXPECT_TRUE(service.WaitForLog("Error ALoadScheduler: "));
    EXPECT_TRUE(service.WaitForLog("Error ALoadEvents: "));
    EXPECT_NE(service.Log().find("not a regular file"), std::string::npos);
    // Five more polls show that the reload did not leave the service stuck.
    ASSERT_TRUE(service.WaitForPolls(5));
    ASSERT_EQ(service.Sim().Send("mains off"), "ok");
    // The mains failure is still noticed while both documents are refused.
    EXPECT_TRUE(service.WaitForLog("Occur Event #10"));
}

// Without a key, the stored passwords are as good as clear text: said once, at the start.
TEST(ServiceSignals, AMissingPassPhraseKeyIsReportedOnceAtStart) {
    // A fresh fixture each pass, so the key file is either there from the very start or never
    // there.
    for (bool withKey : {false, true}) {
        SCOPED_TRACE(withKey ? "a key" : "no key");
        ServiceFixture service;
        if (withKey)
            WriteFile(service.Home().File("passphrase.key"), "site phrase\n");
        service.Start({{"Debug", "dword:1"}});
        ASSERT_TRUE(service.WaitForLog("Occur Event #9"));
        service.Service().Signal(SIGHUP);
        // The reload is awaited before counting, so a warning repeated at reload would show up as
        // a count of two.
        ASSERT_TRUE(WaitFor([&] { return service.CountInLog("Loading Settings...") >= 2; }, 5s));
        EXPECT_EQ(service.CountInLog("Warning ServiceStart: no pass-phrase key "),
                  withKey ? 0u : 1u);
    }
}

TEST(ServiceSignals, AStopLogsTheStopAndThenTheDestruction) {
    ServiceFixture service;
    service.Start({{"Debug", "dword:1"}});
    ASSERT_TRUE(service.WaitForLog("Occur Event #9"));
    service.Service().Signal(SIGTERM);
    EXPECT_EQ(service.Service().Wait(5s), 0);
    std::string log = service.Log();
    size_t stopped = log.find("Service QV Manager Stopped");
    ASSERT_NE(stopped, std::string::npos);
    // The search starts at the stop message, so Destroy must come after it.
    EXPECT_NE(log.find("Service QV Manager Destroy", stopped), std::string::npos) << log;
}

}  // namespace
}  // namespace qv::test
