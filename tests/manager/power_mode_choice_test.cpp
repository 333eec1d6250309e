#include "manager/power_mode_choice.h"

#include "support/fake_scheduler.h"

#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

namespace qv {
namespace {

using namespace std::chrono_literals;

// Answers the questions as the test says, on whatever thread asks.
class AnsweringPower final : public PowerControl {
  public:
    void Request(PowerAction, Done done) override { done(true, {}); }
    bool CanSuspend() override { return canSuspend; }
    bool CanHibernate() override { return canHibernate; }
    std::atomic<bool> canSuspend = false;
    std::atomic<bool> canHibernate = false;
};

class PowerModeChoiceTest : public ::testing::Test {
  protected:
    // Runs the loop's posts until the choice has settled; false when it has not in ten seconds.
    bool Settled() {
        for (int i = 0; i < 1000 && !settled; ++i) {
            scheduler.RunPosts();
            if (!settled)
                std::this_thread::sleep_for(10ms);
        }
        return settled.has_value();
    }

    test::FakeScheduler scheduler;
    AnsweringPower power;
    std::optional<int> settled;
    PowerModeChoice choice{power, scheduler, [this](int mode) { settled = mode; }};
};

TEST_F(PowerModeChoiceTest, AModeTheComputerCannotTakeFallsBackToPowerOff) {
    const struct {
        const char* name;
        int mode;
        bool canSuspend;
        bool canHibernate;
        int settledOn;
    } cases[] = {
        {"suspend allowed", kSuspendMode, true, false, kSuspendMode},
        {"suspend refused", kSuspendMode, false, true, kPowerOffMode},
        {"hibernate allowed", kHibernateMode, false, true, kHibernateMode},
        {"hibernate refused", kHibernateMode, true, false, kPowerOffMode},
        {"power off", kPowerOffMode, false, false, kPowerOffMode},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settled.reset();
        power.canSuspend = c.canSuspend;
        power.canHibernate = c.canHibernate;
        choice.Choose(c.mode);
        ASSERT_TRUE(Settled());
        EXPECT_EQ(settled, c.settledOn);
    }
}

TEST_F(PowerModeChoiceTest, TheAnswerIsHandedOverOnTheLoopNeverOnTheAskingThread) {
    power.canSuspend = true;
    choice.Choose(kSuspendMode);
    std::this_thread::sleep_for(100ms);  // the worker has long answered
    EXPECT_FALSE(settled);
    ASSERT_TRUE(Settled());
}

TEST_F(PowerModeChoiceTest, ANewerPickMakesTheAnswerToAnOlderOneVoid) {
    power.canSuspend = true;
    choice.Choose(kSuspendMode);
    choice.Choose(kPowerOffMode);
    EXPECT_EQ(settled, kPowerOffMode);
    settled.reset();
    std::this_thread::sleep_for(100ms);
    scheduler.RunPosts();
    EXPECT_FALSE(settled);
}

}  // namespace
}  // namespace qv
