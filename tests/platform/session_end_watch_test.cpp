/*
 * Tests WatchSessionEnd, which reports the end of the session through callbacks posted on a
 * scheduler. It reports termination signals and a shutdown announced by logind on the system bus.
 * The fixture records endings, the moment watching began, and failures, and the tests pump the
 * FakeScheduler until the expected ones arrive. Bus tests run against a private system bus with a
 * fake logind, and are skipped when no bus daemon is available.
 */
#include "platform/session_end_watch.h"

#include "support/fake_logind.h"
#include "support/fake_scheduler.h"
#include "support/private_system_bus.h"
#include "support/process.h"

#include <gtest/gtest.h>
#include <csignal>

namespace qv {
namespace {

using namespace std::chrono_literals;

class SessionEndWatchTest : public ::testing::Test {
  protected:
    std::unique_ptr<SessionEndWatch> Watch(SessionEndSources sources) {
        // The three callbacks, in order: an ending with its reason, the bus watch being in place,
        // and a failure text.
        return WatchSessionEnd(m_scheduler, sources,
                               {[this](const std::string& reason) { m_endings.push_back(reason); },
                                [this] { m_watching = true; },
                                [this](const std::string& error) { m_failures.push_back(error); }});
    }
    // Runs the loop until `count` endings have arrived.
    bool WaitForEndings(size_t count) {
        return test::WaitFor(
            [&] {
                m_scheduler.RunPosts();
                return m_endings.size() >= count;
            },
            10s);
    }

    test::FakeScheduler m_scheduler;
    std::vector<std::string> m_endings;
    std::vector<std::string> m_failures;
    bool m_watching = false;
};

volatile std::sig_atomic_t g_previousHandlerRan = 0;

TEST_F(SessionEndWatchTest, TerminationSignalsAreReportedAndTheOldHandlersComeBack) {
    struct sigaction previous {
    }, saved{};
    // A lambda without captures converts to a plain function pointer, as sa_handler needs.
    previous.sa_handler = [](int) { g_previousHandlerRan = 1; };
    sigemptyset(&previous.sa_mask);
    ASSERT_EQ(::sigaction(SIGTERM, &previous, &saved), 0);
    {
        // The watch takes over SIGTERM from the handler installed above and reports both signals
        // in the order they were raised.
        auto watch = Watch({});
        ASSERT_EQ(::raise(SIGTERM), 0);
        ASSERT_EQ(::raise(SIGINT), 0);
        ASSERT_TRUE(WaitForEndings(2));
        EXPECT_EQ(m_endings, (std::vector<std::string>{"SIGTERM", "SIGINT"}));
        // The earlier handler is not called while the watch is alive.
        EXPECT_EQ(g_previousHandlerRan, 0);
    }
    // Once the watch is destroyed, SIGTERM reaches the earlier handler again.
    ASSERT_EQ(::raise(SIGTERM), 0);
    EXPECT_EQ(g_previousHandlerRan, 1);
    ::sigaction(SIGTERM, &saved, nullptr);
    EXPECT_TRUE(m_failures.empty());
}

class SessionEndOnBusTest : public SessionEndWatchTest {
  protected:
    void SetUp() override {
        if (m_bus.DaemonMissing())
            GTEST_SKIP() << m_bus.Error();
        ASSERT_EQ(m_bus.Error(), "");
        m_logind = std::make_unique<test::FakeLogind>(m_bus.Address());
        ASSERT_EQ(m_logind->Error(), "");
    }

    test::PrivateSystemBus m_bus;
    std::unique_ptr<test::FakeLogind> m_logind;
};

TEST_F(SessionEndOnBusTest, OnlyAStartingShutdownIsReported) {
    auto watch = Watch({false, true});
    // Shutdown signals are sent only after the watch reports it is listening, so none is emitted
    // before it can be received.
    ASSERT_TRUE(test::WaitFor(
        [&] {
            m_scheduler.RunPosts();
            return m_watching;
        },
        10s));
    // The bus keeps the order: a report of the called-off shutdown would come first.
    m_logind->PrepareForShutdown(false);
    m_logind->PrepareForShutdown(true);
    ASSERT_TRUE(WaitForEndings(1));
    EXPECT_EQ(m_endings, std::vector<std::string>{"PrepareForShutdown"});
    EXPECT_TRUE(m_failures.empty());
}

TEST_F(SessionEndOnBusTest, WithoutABusTheSignalsAreStillWatched) {
    // Points the watch at a bus address with nothing behind it. Connecting fails with the ENOENT
    // text, and the watching callback never runs.
    test::PrivateSystemBus::UseBus(m_bus.MissingBus());
    auto watch = Watch({true, true});
    ASSERT_TRUE(test::WaitFor(
        [&] {
            m_scheduler.RunPosts();
            return !m_failures.empty();
        },
        10s));
    EXPECT_FALSE(m_watching);
    EXPECT_EQ(m_failures, std::vector<std::string>{
                              "Cannot watch the system bus for the shutdown: No such file or "
                              "directory"});
    // After the bus failure, a SIGTERM is still reported.
    ASSERT_EQ(::raise(SIGTERM), 0);
    ASSERT_TRUE(WaitForEndings(1));
    EXPECT_EQ(m_endings, std::vector<std::string>{"SIGTERM"});
}

}  // namespace
}  // namespace qv
