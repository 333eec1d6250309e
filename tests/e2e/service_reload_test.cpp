/*
 * Checks that SIGHUP makes a running service load its settings, its schedule and its events again.
 * Each loading message is counted before the signal, because startup already logged them, and the
 * test then waits for every count to grow.
 */
#include "e2e/service_fixture.h"

#include <gtest/gtest.h>

#include <csignal>

namespace qv::test {
namespace {

using namespace std::chrono_literals;

TEST(ServiceReload, SighupRereadsTheSettingsAndBothDocuments) {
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

}  // namespace
}  // namespace qv::test
