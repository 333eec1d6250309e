#include "e2e/service_fixture.h"

#include <gtest/gtest.h>

#include <csignal>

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

TEST(ServiceSignals, AStopLogsTheStopAndThenTheDestruction) {
    ServiceFixture service;
    service.Start({{"Debug", "dword:1"}});
    ASSERT_TRUE(service.WaitForLog("Occur Event #9"));
    service.Service().Signal(SIGTERM);
    EXPECT_EQ(service.Service().Wait(5s), 0);
    std::string log = service.Log();
    size_t stopped = log.find("Service QV Manager Stopped");
    ASSERT_NE(stopped, std::string::npos);
    EXPECT_NE(log.find("Service QV Manager Destroy", stopped), std::string::npos) << log;
}

}  // namespace
}  // namespace qv::test
