/*
 * Checks QtScheduler on the real Qt loop. After() divides its delays by the TimeScale, and Now()
 * runs faster by the same factor. A timer from NewTimer keeps only its latest call. Post() from
 * another thread runs on the loop's thread, and nothing queued runs once the scheduler is gone.
 * With TimeScale(1000) a delay of 3000 ms takes 3 ms of real time.
 */
#include "manager/qt_scheduler.h"

#include "manager/qt_loop.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace qv {
namespace {

using namespace std::chrono_literals;

using test::RunUntil;

TEST(QtSchedulerTest, AfterRunsTasksInTheOrderOfTheirScaledDelays) {
    QtScheduler scheduler{TimeScale(1000)};
    std::vector<std::string> order;
    auto start = scheduler.Now();
    // The tasks are registered in the reverse of their delays and must run in order of delay.
    scheduler.After(3000ms, [&] { order.push_back("3 s"); });
    scheduler.After(1000ms, [&] { order.push_back("1 s"); });
    scheduler.After(0ms, [&] { order.push_back("now"); });
    ASSERT_TRUE(RunUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<std::string>{"now", "1 s", "3 s"}));
    // The scheduler's clock runs as fast as its delays are shortened.
    EXPECT_GE(scheduler.Now() - start, 3000ms);
}

TEST(QtSchedulerTest, ArmingALoopTimerAgainDropsTheEarlierCall) {
    QtScheduler scheduler{TimeScale(1000)};
    auto timer = scheduler.NewTimer();
    std::vector<std::string> fired;
    timer->Arm(1000ms, [&] { fired.push_back("first"); });
    // Arming the timer again replaces the first call. The 4000 ms task is a point after which both
    // calls would have fired.
    timer->Arm(2000ms, [&] { fired.push_back("second"); });
    bool later = false;
    scheduler.After(4000ms, [&] { later = true; });
    ASSERT_TRUE(RunUntil([&] { return later; }));
    EXPECT_EQ(fired, std::vector<std::string>{"second"});
}

TEST(QtSchedulerTest, ALoopTimerReArmedFromItsOwnCallFiresAgain) {
    QtScheduler scheduler{TimeScale(1000)};
    auto timer = scheduler.NewTimer();
    int fired = 0;
    // The call arms its own timer again from inside itself, so the timer fires 3 times.
    std::function<void()> tick = [&] {
        if (++fired < 3)
            timer->Arm(1000ms, tick);
    };
    timer->Arm(1000ms, tick);
    ASSERT_TRUE(RunUntil([&] { return fired == 3; }));
}

TEST(QtSchedulerTest, ACancelledLoopTimerNeverCalls) {
    QtScheduler scheduler{TimeScale(1000)};
    auto timer = scheduler.NewTimer();
    bool fired = false;
    timer->Arm(1000ms, [&] { fired = true; });
    timer->Cancel();
    bool later = false;
    scheduler.After(3000ms, [&] { later = true; });
    ASSERT_TRUE(RunUntil([&] { return later; }));
    EXPECT_FALSE(fired);
}

TEST(QtSchedulerTest, PostFromAWorkerThreadRunsOnTheLoopThread) {
    QtScheduler scheduler{TimeScale(1)};
    std::thread::id ranOn;
    std::thread worker([&] { scheduler.Post([&] { ranOn = std::this_thread::get_id(); }); });
    worker.join();
    // Post only queues the task. The worker has finished, but the task waits for the loop.
    EXPECT_EQ(ranOn, std::thread::id());  // not before the loop runs
    ASSERT_TRUE(RunUntil([&] { return ranOn != std::thread::id(); }));
    // The task runs on the test's own thread, because that thread runs the loop.
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(QtSchedulerTest, TasksOfADestroyedSchedulerNeverRun) {
    bool ran = false;
    {
        QtScheduler scheduler{TimeScale(1000)};
        scheduler.After(1000ms, [&] { ran = true; });
        scheduler.Post([&] { ran = true; });
    }
    // A second scheduler's later task keeps the loop running past the moment the destroyed
    // scheduler's tasks were due.
    QtScheduler other{TimeScale(1000)};
    bool later = false;
    other.After(3000ms, [&] { later = true; });
    ASSERT_TRUE(RunUntil([&] { return later; }));
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace qv
