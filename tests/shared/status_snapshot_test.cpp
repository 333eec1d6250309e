// The service's status snapshot: its text form and how it is kept on the board.
#include "shared/status_snapshot.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(StatusSnapshotText, RoundTripsEveryField) {
    const StatusSnapshot cases[] = {
        {"230.0 230.0 229.0 025 50.0 13.6 35.0 00001000", " Maker\rModel 1000\r1.0", false, 0},
        {"", "", true, 0},
        {"x", " -\r\rv", false, 215},
    };
    for (const auto& snapshot : cases) {
        std::string text = EncodeStatusSnapshot(snapshot);
        EXPECT_EQ(DecodeStatusSnapshot(text), snapshot) << text;
    }
    EXPECT_EQ(EncodeStatusSnapshot(cases[0]),
              "Reply=230.0 230.0 229.0 025 50.0 13.6 35.0 00001000\n"
              "Info= Maker\rModel 1000\r1.0\nLinkLost=0\nCountdown=0\n");
    // A UPS that tells its charge and runtime adds their lines after the others.
    const StatusSnapshot battery{
        "228.0 228.0 --.- 034 --.- 13.4 --.- 10000001", " APC", false, 60, 87, 1380};
    EXPECT_EQ(EncodeStatusSnapshot(battery),
              "Reply=228.0 228.0 --.- 034 --.- 13.4 --.- 10000001\nInfo= APC\nLinkLost=0\n"
              "Countdown=60\nCharge=87\nRuntime=1380\n");
    EXPECT_EQ(DecodeStatusSnapshot(EncodeStatusSnapshot(battery)), battery);
    StatusSnapshot runtimeOnly = battery;
    runtimeOnly.chargePercent.reset();
    EXPECT_EQ(DecodeStatusSnapshot(EncodeStatusSnapshot(runtimeOnly)), runtimeOnly);
    // A line feed would end the line early; it is kept as a blank.
    EXPECT_EQ(DecodeStatusSnapshot(EncodeStatusSnapshot({"a\nb", "c\n", true, 3})),
              (StatusSnapshot{"a b", "c ", true, 3}));
}

TEST(StatusSnapshotText, RejectsMalformedText) {
    const char* cases[] = {
        "",
        "Reply=\nInfo=\nLinkLost=0\n",                                    // a line missing
        "Reply=\nInfo=\nLinkLost=0\nCountdown=0",                         // no final line feed
        "Info=\nReply=\nLinkLost=0\nCountdown=0\n",                       // out of order
        "Reply=\nInfo=\nLinkLost=2\nCountdown=0\n",                       // not a boolean
        "Reply=\nInfo=\nLinkLost=0\nCountdown=-1\n",                      // negative
        "Reply=\nInfo=\nLinkLost=0\nCountdown=5s\n",                      // not a number
        "Reply=\nInfo=\nLinkLost=0\nCountdown=\n",                        // empty
        "Reply=\nInfo=\nLinkLost=0\nCountdown=0\nExtra=1\n",              // a line too many
        "Reply\nInfo=\nLinkLost=0\nCountdown=0\n",                        // no "="
        "ReplyX=\nInfo=\nLinkLost=0\nCountdown=0\n",                      // another name
        "Reply=\nInfo=\nLinkLost=0\nCountdown=99999999999\n",             // out of range
        "Reply=\nInfo=\nLinkLost=0\nCountdown=0\nCharge=101\n",           // over 100 %
        "Reply=\nInfo=\nLinkLost=0\nCountdown=0\nCharge=\n",              // empty
        "Reply=\nInfo=\nLinkLost=0\nCountdown=0\nRuntime=-5\n",           // negative
        "Reply=\nInfo=\nLinkLost=0\nCountdown=0\nRuntime=1\nCharge=5\n",  // out of order
        "Reply=\nInfo=\nLinkLost=0\nCountdown=0\nCharge=5\nCharge=5\n",   // twice
    };
    for (const char* text : cases)
        EXPECT_FALSE(DecodeStatusSnapshot(text)) << text;
}

TEST(StatusSnapshotText, CountdownTicksBecomeStartedSeconds) {
    const std::pair<int, int> cases[] = {{0, 0}, {-4, 0}, {1, 1}, {4, 1}, {5, 2}, {2160, 540}};
    for (auto [ticks, seconds] : cases)
        EXPECT_EQ(CountdownSeconds(ticks), seconds) << ticks;
}

}  // namespace
}  // namespace qv
