/*
 * Tests the power controls that MakePowerControl builds from a config. The command backend runs
 * the shell command set for each action and turns its exit status, a signal or a failure to run
 * into an error text. The dry-run backend only logs what it would do. An unknown backend name logs
 * one error when it is made and fails every request. The fixture builds a control with Make;
 * Request then issues an action and runs the fake scheduler's posted work until the callback
 * answers, and it checks that no answer comes back inside the call itself.
 */
#include "shared/power_control_factory.h"

#include "support/fake_scheduler.h"
#include "support/process.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <optional>

namespace qv {
namespace {

using namespace std::chrono_literals;

// Keeps each log line tagged "E " or "I " so a test can compare the whole sequence of lines with
// one vector.
class RecordingLog final : public LogSink {
  public:
    void Error(std::string_view message) override { lines.push_back("E " + std::string(message)); }
    void Info(std::string_view message) override { lines.push_back("I " + std::string(message)); }
    bool Debug() const override { return true; }

    std::vector<std::string> lines;
};

using Answer = std::pair<bool, std::string>;

class PowerControlTest : public ::testing::Test {
  protected:
    void Make(const PowerControlConfig& config) {
        m_power = MakePowerControl(config, m_scheduler, m_log);
    }
    // Requests `action`; the answer must come through the loop, never inside Request.
    std::optional<Answer> Request(PowerAction action) {
        std::optional<Answer> answer;
        // The lambda captures `answer` by reference, so the wait below must last until it fires or
        // until the 30 s limit runs out.
        m_power->Request(action, [&](bool ok, std::string error) { answer = {ok, error}; });
        // A value set here would mean that Request called `done` before it returned.
        EXPECT_FALSE(answer.has_value()) << "answered inside Request";
        test::WaitFor(
            [&] {
                // The answer comes back only through work posted to the scheduler, so each poll
                // runs that work before it checks.
                m_scheduler.RunPosts();
                return answer.has_value();
            },
            30s);
        // Still nullopt if the 30 s ran out, and the comparison with the expected answer then
        // fails.
        return answer;
    }

    test::TempDir m_dir;
    test::FakeScheduler m_scheduler;
    RecordingLog m_log;
    std::unique_ptr<PowerControl> m_power;
};

TEST_F(PowerControlTest, CommandBackendRunsTheCommandOfTheAction) {
    // The script appends its arguments to "<script>.calls" and exits with its first argument. So
    // "0 'power off'" exits 0, and "4 suspend" exits 4, which gives "exit status 4".
    auto record = m_dir.Script("record.sh", "echo \"$@\" >> \"$0.calls\"\nexit $1");
    PowerControlConfig config;
    // The padding and case of the name do not matter: " Command " here and "command" in the next
    // test both pick the command backend.
    config.backend = " Command ";
    config.powerOffCommand = record + " 0 'power off'";
    config.suspendCommand = record + " 4 suspend";
    // With an empty command, Hibernate fails without running anything, and CanHibernate reports
    // false.
    config.hibernateCommand = "";
    Make(config);
    struct Case {
        PowerAction action;
        Answer expected;
    } cases[] = {
        {PowerAction::PowerOff, {true, ""}},
        {PowerAction::Suspend, {false, "Suspend Command failed: exit status 4"}},
        {PowerAction::Hibernate, {false, "No command set for Hibernate Command"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Request(c.action), c.expected);
    }
    // Only the power-off and suspend commands ran; Hibernate left no line.
    EXPECT_EQ(test::ReadFile(record + ".calls"), "0 power off\n4 suspend\n");
    EXPECT_TRUE(m_power->CanSuspend());
    EXPECT_FALSE(m_power->CanHibernate());
    // Neither a success nor a failed command writes to the log here.
    EXPECT_TRUE(m_log.lines.empty());
}

TEST_F(PowerControlTest, CommandBackendReportsACommandThatCannotRunOrIsKilled) {
    PowerControlConfig config;
    config.backend = "command";
    // A path that does not exist makes the command fail to start, and the error carries the
    // system's text for that failure.
    config.powerOffCommand = m_dir.File("missing") + " now";
    // The shell kills itself with signal 9, so the answer names the signal rather than an exit
    // status.
    config.suspendCommand = "sh -c 'kill -9 $$'";
    // A command made only of spaces counts as no command at all.
    config.hibernateCommand = "  ";
    Make(config);
    EXPECT_EQ(Request(PowerAction::PowerOff),
              Answer(false, "Power Off Command failed: No such file or directory"));
    EXPECT_EQ(Request(PowerAction::Suspend),
              Answer(false, "Suspend Command failed: killed by signal 9"));
    EXPECT_EQ(Request(PowerAction::Hibernate),
              Answer(false, "No command set for Hibernate Command"));
    EXPECT_FALSE(m_power->CanHibernate());
}

TEST_F(PowerControlTest, DryRunOnlyLogsAndSucceeds) {
    PowerControlConfig config;
    config.backend = "dry-run";
    // Had this script run, it would have touched "<script>.ran"; the last check expects that file
    // to have no content.
    config.powerOffCommand = m_dir.Script("never.sh", "touch \"$0.ran\"");
    Make(config);
    for (auto action : {PowerAction::PowerOff, PowerAction::Suspend, PowerAction::Hibernate}) {
        EXPECT_EQ(Request(action), Answer(true, ""));
    }
    EXPECT_EQ(m_log.lines,
              (std::vector<std::string>{"I Dry run: would power off", "I Dry run: would suspend",
                                        "I Dry run: would hibernate"}));
    EXPECT_TRUE(m_power->CanSuspend());
    EXPECT_TRUE(m_power->CanHibernate());
    EXPECT_FALSE(test::ReadFile(config.powerOffCommand + ".ran").size() > 0);
}

TEST_F(PowerControlTest, UnknownBackendFailsEveryRequest) {
    PowerControlConfig config;
    config.backend = "systemctl";
    config.powerOffCommand = "true";
    Make(config);
    // The error is logged once, when the control is made, before any request.
    EXPECT_EQ(m_log.lines, std::vector<std::string>{"E Unknown power control \"systemctl\""});
    for (auto action : {PowerAction::PowerOff, PowerAction::Suspend, PowerAction::Hibernate}) {
        // Every action fails with the same text as the log line, minus its level tag.
        EXPECT_EQ(Request(action), Answer(false, "Unknown power control \"systemctl\""));
    }
    EXPECT_FALSE(m_power->CanSuspend());
    EXPECT_FALSE(m_power->CanHibernate());
}

}  // namespace
}  // namespace qv
