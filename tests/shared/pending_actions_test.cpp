/*
 * Tests a queue that holds (event, channel) actions, each due a set number of ticks after it is
 * queued. Tick returns the actions due on that tick in the order they were queued. Queuing the
 * same pair again restarts its delay and does not add a second entry. CancelPending drops every
 * channel of one event. The last test checks which event OppositeEventOf pairs with each id.
 */
#include "shared/pending_actions.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

using Actions = std::vector<PendingActions::Action>;

// The tick on which each queued action falls due.
TEST(PendingActions, AnActionWithDelayDFallsDueOnTickDPlusOne) {
    // Delay 0 falls due on the first Tick. Delay 5 gives five empty ticks and then the action on
    // the sixth.
    for (int delay : {0, 1, 5, 30}) {
        PendingActions queue;
        queue.Queue(10, kMailChannel, delay);
        for (int tick = 1; tick <= delay; ++tick)
            EXPECT_TRUE(queue.Tick().empty()) << delay;
        EXPECT_EQ(queue.Tick(), (Actions{{10, kMailChannel}})) << delay;
        EXPECT_TRUE(queue.Empty());
    }
}

TEST(PendingActions, QueuingAgainRestartsTheDelayWithoutASecondEntry) {
    PendingActions queue;
    queue.Queue(16, kIcqChannel, 3);
    queue.Tick();
    queue.Tick();
    // Two of the three ticks have passed; queuing again resets the count, so three more empty
    // ticks come before it falls due.
    queue.Queue(16, kIcqChannel, 3);
    EXPECT_EQ(queue.Size(), 1u);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(queue.Tick().empty());
    EXPECT_EQ(queue.Tick(), (Actions{{16, kIcqChannel}}));
}

TEST(PendingActions, DueActionsLeaveInQueueOrder) {
    PendingActions queue;
    queue.Queue(10, kProgramChannel, 0);
    queue.Queue(10, kMailChannel, 1);
    queue.Queue(12, kMailChannel, 0);
    // Event 10 with the mail channel waits one more tick, so the first Tick returns only the
    // delay-0 actions, in the order they were queued.
    EXPECT_EQ(queue.Tick(), (Actions{{10, kProgramChannel}, {12, kMailChannel}}));
    EXPECT_EQ(queue.Tick(), (Actions{{10, kMailChannel}}));
}

TEST(PendingActions, CancelDropsEveryChannelOfThatEventOnly) {
    PendingActions queue;
    for (int channel = 0; channel < kChannelCount; ++channel)
        queue.Queue(16, channel, 5);
    queue.Queue(10, kMailChannel, 5);
    queue.Queue(160, kMailChannel, 5);
    queue.CancelPending(16);
    // Only the actions of events 10 and 160 remain, so the cancel matches the event id exactly.
    EXPECT_EQ(queue.Size(), 2u);
}

TEST(OppositeEvents, OddEventsFromNineToNineteenDropTheEventBefore) {
    for (int id = 1; id <= 21; ++id) {
        // For example, 9 gives 8 and 19 gives 18; even ids, 7 and 21 all give 0.
        bool opposite = id >= 9 && id <= 19 && id % 2 == 1;
        EXPECT_EQ(OppositeEventOf(id), opposite ? id - 1 : 0) << id;
    }
}

}  // namespace
}  // namespace qv
