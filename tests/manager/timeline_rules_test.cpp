/*
 * Checks that ApplyTimelineRules turns delays edited by the user into a consistent set, both
 * against each listed result and against the two rules every result must keep: clients at most the
 * server, and server plus notification at most the UPS.
 */
#include "manager/timeline_rules.h"

#include <gtest/gtest.h>
#include <ostream>

namespace qv {

// Lets gtest print TimelineDelays in failure messages, for example "C 8, S 9, U 10, N 1" for the
// defaults.
void PrintTo(const TimelineDelays& d, std::ostream* os) {
    *os << "C " << d.clients << ", S " << d.server << ", U " << d.ups << ", N " << d.notification;
}

namespace {

struct TimelineCase {
    const char* what;
    TimelineDelays given;  // after the user's change
    TimelineDelays expected;
};

// {clients, server, ups, notification}
const TimelineCase kCases[] = {
    {"the defaults stay", {8, 9, 10, 1}, {8, 9, 10, 1}},
    {"notification raised to 3: S by rule 1, C by rule 3", {8, 9, 10, 3}, {7, 7, 10, 3}},
    {"UPS lowered to 5: S and C follow", {8, 9, 5, 1}, {4, 4, 5, 1}},
    {"clients raised above the server go back to it", {12, 9, 10, 1}, {9, 9, 10, 1}},
    {"server raised into the notification pushes back", {8, 10, 10, 1}, {8, 9, 10, 1}},
    {"server lowered below the clients takes them along", {8, 3, 10, 1}, {3, 3, 10, 1}},
    {"UPS at 1 with notification 1: S at its minimum, U pushed out", {8, 9, 1, 1}, {1, 1, 2, 1}},
    {"notification 5 and UPS 3: U becomes S + N", {1, 1, 3, 5}, {1, 1, 6, 5}},
    {"no notification: the server may go with the UPS", {8, 9, 9, 0}, {8, 9, 9, 0}},
    {"clients below their minimum push the UPS to S + N", {0, 4, 9, 2}, {1, 4, 6, 2}},
    {"the longest delays stay", {178, 179, 180, 1}, {178, 179, 180, 1}},
};

TEST(TimelineRulesTest, EachChangeEndsConsistent) {
    for (const TimelineCase& c : kCases) {
        SCOPED_TRACE(c.what);
        TimelineDelays result = ApplyTimelineRules(c.given);
        EXPECT_EQ(result, c.expected);
        EXPECT_LE(result.clients, result.server);
        // Example from the cases: UPS 1 with notification 1 leaves the server at 1, so the UPS
        // must rise to 1 + 1 = 2.
        EXPECT_LE(result.server + result.notification, result.ups);
    }
}

}  // namespace
}  // namespace qv
