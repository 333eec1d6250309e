/*
 * Checks PowerModeChoice. For suspend or hibernate it asks PowerControl whether the computer can
 * take that mode, on a task given to the question runner. The answer is then posted through the
 * scheduler to the settling callback, which falls back to power off. The tests drive both queues
 * by hand. Answer() runs the queued questions first and then the posted results, since each result
 * is posted from inside its question.
 */
#include "manager/power_mode_choice.h"

#include "support/fake_scheduler.h"
#include "support/fake_task_runner.h"

#include <gtest/gtest.h>
#include <optional>

namespace qv {
namespace {

// Answers the questions as the test says.
class AnsweringPower final : public PowerControl {
  public:
    // Every power request succeeds at once.
    void Request(PowerAction, Done done) override { done(true, {}); }
    bool CanSuspend() override { return canSuspend; }
    bool CanHibernate() override { return canHibernate; }
    bool canSuspend = false;
    bool canHibernate = false;
};

class PowerModeChoiceTest : public ::testing::Test {
  protected:
    // The worker answers, then the loop hands the answer over.
    void Answer() {
        questions.RunAll();
        scheduler.RunPosts();
    }

    test::FakeScheduler scheduler;
    test::FakeTaskRunner questions;
    AnsweringPower power;
    std::optional<int> settled;
    // choice is declared last, so it is built after the members it refers to and destroyed before
    // them.
    PowerModeChoice choice{power, scheduler, questions, [this](int mode) { settled = mode; }};
};

TEST_F(PowerModeChoiceTest, AModeTheComputerCannotTakeFallsBackToPowerOff) {
    const struct {
        const char* name;
        int mode;
        bool canSuspend;
        bool canHibernate;
        bool threadRefused;
        int settledOn;
    } cases[] = {
        {"suspend allowed", kSuspendMode, true, false, false, kSuspendMode},
        {"suspend refused", kSuspendMode, false, true, false, kPowerOffMode},
        {"hibernate allowed", kHibernateMode, false, true, false, kHibernateMode},
        {"hibernate refused", kHibernateMode, true, false, false, kPowerOffMode},
        {"power off", kPowerOffMode, false, false, false, kPowerOffMode},
        {"no thread to ask on", kSuspendMode, true, true, true, kPowerOffMode},
    };
    // A mode settles only when its own capability holds. In "suspend refused" hibernation is
    // possible, but it does not count for suspend.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settled.reset();
        power.canSuspend = c.canSuspend;
        power.canHibernate = c.canHibernate;
        // A non-empty refusal makes the runner decline the question, and the choice settles on
        // power off.
        questions.refusal = c.threadRefused ? "Resource temporarily unavailable" : "";
        choice.Choose(c.mode);
        Answer();
        EXPECT_EQ(settled, c.settledOn);
    }
}

TEST_F(PowerModeChoiceTest, TheAnswerIsHandedOverOnTheLoopNeverOnTheAskingThread) {
    power.canSuspend = true;
    choice.Choose(kSuspendMode);
    ASSERT_EQ(questions.RunAll(), 1u);  // the worker has answered
    EXPECT_FALSE(settled);
    scheduler.RunPosts();
    EXPECT_EQ(settled, kSuspendMode);
}

TEST_F(PowerModeChoiceTest, ANewerPickMakesTheAnswerToAnOlderOneVoid) {
    power.canSuspend = true;
    choice.Choose(kSuspendMode);
    choice.Choose(kPowerOffMode);
    // Power off settles inside Choose itself, without a question.
    EXPECT_EQ(settled, kPowerOffMode);
    settled.reset();
    // The pending suspend answer now arrives and is dropped, because a newer pick came after it.
    Answer();
    EXPECT_FALSE(settled);
}

TEST(PowerModeChoiceLifetime, AnAnswerAfterTheChoiceIsGoneIsDropped) {
    test::FakeScheduler scheduler;
    test::FakeTaskRunner questions;
    AnsweringPower power;
    power.canSuspend = true;
    int calls = 0;
    {
        PowerModeChoice choice(power, scheduler, questions, [&](int) { ++calls; });
        choice.Choose(kSuspendMode);
    }
    // The question runs and posts its answer after the choice is destroyed, and the callback is
    // never called.
    questions.RunAll();
    scheduler.RunPosts();
    EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace qv
