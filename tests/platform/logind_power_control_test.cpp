/*
 * Runs MakeLogindPowerControl against a fake logind on a private system bus. Request answers
 * through a callback that the FakeScheduler delivers only when its posts are run, while CanSuspend
 * and CanHibernate answer directly. The fake records each call it receives, so the tests check
 * both the answers and which methods were invoked with which interactive flag. Tests that skip
 * StartLogind, or point the bus elsewhere, show how failures are reported.
 */
#include "platform/power_control.h"

#include "support/fake_logind.h"
#include "support/fake_scheduler.h"
#include "support/private_system_bus.h"
#include "support/process.h"

#include <gtest/gtest.h>
#include <optional>

namespace qv {
namespace {

using namespace std::chrono_literals;

// Logind's stand-in on a private system bus.
class LogindPowerControlTest : public ::testing::Test {
  protected:
    // Skips the whole fixture where no bus daemon can be started; any other bus failure is a hard
    // error.
    void SetUp() override {
        if (m_bus.DaemonMissing())
            GTEST_SKIP() << m_bus.Error();
        ASSERT_EQ(m_bus.Error(), "");
    }

    void StartLogind() {
        m_logind = std::make_unique<test::FakeLogind>(m_bus.Address());
        ASSERT_EQ(m_logind->Error(), "");
    }
    // Requests `action` and runs the loop until the answer arrives.
    std::optional<std::pair<bool, std::string>> Request(PowerAction action) {
        std::optional<std::pair<bool, std::string>> answer;
        m_power->Request(action, [&](bool ok, std::string error) { answer = {ok, error}; });
        // The callback arrives through a scheduler post, so posts are run on each poll; after 30
        // seconds the empty optional is returned and the caller's ASSERT_TRUE fails.
        test::WaitFor(
            [&] {
                m_scheduler.RunPosts();
                return answer.has_value();
            },
            30s);
        return answer;
    }

    test::PrivateSystemBus m_bus;
    std::unique_ptr<test::FakeLogind> m_logind;
    test::FakeScheduler m_scheduler;
    // Built when the fixture is constructed, before any StartLogind, so the fake logind appears on
    // the bus after the power control already exists.
    std::unique_ptr<PowerControl> m_power = MakeLogindPowerControl(m_scheduler);
};

TEST_F(LogindPowerControlTest, AsksLogindWithoutInteraction) {
    StartLogind();
    for (auto action : {PowerAction::PowerOff, PowerAction::Suspend, PowerAction::Hibernate}) {
        auto answer = Request(action);
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(*answer, std::make_pair(true, std::string()));
    }
    // Each action is requested with interaction disabled, which the fake records as false.
    EXPECT_EQ(m_logind->Calls(),
              (std::vector<std::string>{"PowerOff(false)", "Suspend(false)", "Hibernate(false)"}));
}

TEST_F(LogindPowerControlTest, CanSuspendAndHibernateOnlyWhenLogindSaysYes) {
    StartLogind();
    struct Case {
        const char* answer;
        bool can;
    } cases[] = {{"yes", true}, {"no", false}, {"challenge", false}, {"na", false}};
    for (const auto& c : cases) {
        m_logind->Answer(c.answer, "no");
        EXPECT_EQ(m_power->CanSuspend(), c.can) << c.answer;
        EXPECT_FALSE(m_power->CanHibernate()) << c.answer;
        m_logind->Answer("no", c.answer);
        EXPECT_FALSE(m_power->CanSuspend()) << c.answer;
        EXPECT_EQ(m_power->CanHibernate(), c.can) << c.answer;
    }
    // Sixteen is four queries per case over four cases, so every query here reached logind rather
    // than reusing an earlier answer.
    EXPECT_EQ(m_logind->Calls().size(), 16u);
}

TEST_F(LogindPowerControlTest, ReportsTheMessageOfLogindsError) {
    StartLogind();
    m_logind->FailWith("org.freedesktop.DBus.Error.InteractiveAuthorizationRequired",
                       "Interactive authentication required.");
    auto answer = Request(PowerAction::Suspend);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, std::make_pair(false, std::string("Interactive authentication required.")));
    EXPECT_EQ(m_logind->Calls(), std::vector<std::string>{"Suspend(false)"});
}

TEST_F(LogindPowerControlTest, FailsWithoutLogindOnTheBus) {
    auto answer = Request(PowerAction::PowerOff);
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(answer->first);
    // The reason names logind's bus name, which nothing owns on this bus.
    EXPECT_NE(answer->second.find("org.freedesktop.login1"), std::string::npos) << answer->second;
    EXPECT_FALSE(m_power->CanSuspend());
    EXPECT_FALSE(m_power->CanHibernate());
}

TEST_F(LogindPowerControlTest, FailsWithoutABus) {
    // Points the connection at a bus address where nothing exists, so connecting fails before any
    // call is made.
    test::PrivateSystemBus::UseBus(m_bus.MissingBus());
    auto answer = Request(PowerAction::PowerOff);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, std::make_pair(false, std::string("Cannot connect to the system bus: "
                                                         "No such file or directory")));
    EXPECT_FALSE(m_power->CanSuspend());
}

}  // namespace
}  // namespace qv
