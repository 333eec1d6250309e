#include "platform/child_process.h"
#include "platform/fake_logind.h"
#include "platform/power_control.h"

#include "support/fake_scheduler.h"
#include "support/process.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <optional>

namespace qv {
namespace {

using namespace std::chrono_literals;

// A private system bus: dbus-daemon with a minimal configuration in a temporary directory,
// named by DBUS_SYSTEM_BUS_ADDRESS while the test runs.
class LogindPowerControlTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::WriteFile(m_dir.File("bus.conf"),
                        "<busconfig>\n"
                        "  <type>system</type>\n"
                        "  <listen>unix:path=" +
                            m_dir.File("bus") +
                            "</listen>\n"
                            "  <auth>EXTERNAL</auth>\n"
                            "  <policy context=\"default\">\n"
                            "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                            "    <allow eavesdrop=\"true\"/>\n"
                            "    <allow own=\"*\"/>\n"
                            "  </policy>\n"
                            "</busconfig>\n");
        m_daemon = std::make_unique<ChildProcess>(
            std::vector<std::string>{"dbus-daemon", "--config-file=" + m_dir.File("bus.conf"),
                                     "--nofork", "--print-address"},
            ChildOptions(ChildOutput::Pipe));
        if (!m_daemon->Started())
            GTEST_SKIP() << "no dbus-daemon: " << m_daemon->Error();
        std::string address;
        while (address.find('\n') == std::string::npos &&
               m_daemon->ReadOutput(address, 10s) == ReadStatus::Data) {
        }
        ASSERT_NE(address.find('\n'), std::string::npos) << "dbus-daemon said: " << address;
        m_address = address.substr(0, address.find('\n'));
        UseBus(m_address);
    }
    void TearDown() override {
        if (m_previousAddress) {
            ::setenv("DBUS_SYSTEM_BUS_ADDRESS", m_previousAddress->c_str(), 1);
        } else {
            ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        }
    }

    void UseBus(const std::string& address) {
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
    }
    void StartLogind() {
        m_logind = std::make_unique<test::FakeLogind>(m_address);
        ASSERT_EQ(m_logind->Error(), "");
    }
    // Requests `action` and runs the loop until the answer arrives.
    std::optional<std::pair<bool, std::string>> Request(PowerAction action) {
        std::optional<std::pair<bool, std::string>> answer;
        m_power->Request(action, [&](bool ok, std::string error) { answer = {ok, error}; });
        test::WaitFor(
            [&] {
                m_scheduler.RunPosts();
                return answer.has_value();
            },
            30s);
        return answer;
    }

    static std::optional<std::string> Previous() {
        const char* value = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
        return value ? std::optional<std::string>(value) : std::nullopt;
    }

    test::TempDir m_dir;
    std::optional<std::string> m_previousAddress = Previous();
    std::unique_ptr<ChildProcess> m_daemon;
    std::string m_address;
    std::unique_ptr<test::FakeLogind> m_logind;
    test::FakeScheduler m_scheduler;
    std::unique_ptr<PowerControl> m_power = MakeLogindPowerControl(m_scheduler);
};

TEST_F(LogindPowerControlTest, AsksLogindWithoutInteraction) {
    StartLogind();
    for (auto action : {PowerAction::PowerOff, PowerAction::Suspend, PowerAction::Hibernate}) {
        auto answer = Request(action);
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(*answer, std::make_pair(true, std::string()));
    }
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
    EXPECT_NE(answer->second.find("org.freedesktop.login1"), std::string::npos) << answer->second;
    EXPECT_FALSE(m_power->CanSuspend());
    EXPECT_FALSE(m_power->CanHibernate());
}

TEST_F(LogindPowerControlTest, FailsWithoutABus) {
    UseBus("unix:path=" + m_dir.File("no-bus-here"));
    auto answer = Request(PowerAction::PowerOff);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, std::make_pair(false, std::string("Cannot connect to the system bus: "
                                                         "No such file or directory")));
    EXPECT_FALSE(m_power->CanSuspend());
}

}  // namespace
}  // namespace qv
