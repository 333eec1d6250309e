/*
 * Tests the byte-level side of the simulator: cutting incoming bytes into commands at each
 * carriage return, escaping bytes for log lines, the fixed-width status reply and the fixed info
 * reply, and timing replies as if sent at 2400 baud divided by a speed factor. WireTime gives the
 * duration of a byte count, and ReplyPacer::Due turns a command and its reply length into one due
 * time per reply byte, queuing each reply behind the one still being sent.
 */
#include "link/ups_protocol.h"
#include "tools/qvupssim/command_framer.h"
#include "tools/qvupssim/printable.h"
#include "tools/qvupssim/reply_format.h"
#include "tools/qvupssim/reply_pacer.h"

#include <gtest/gtest.h>

namespace qv::sim {
namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

TEST(CommandFramer, CutsCommandsAtCarriageReturns) {
    CommandFramer framer;
    // The trailing "T" is held until a later carriage return; an empty feed yields nothing and a
    // lone "\r" is a command of its own.
    EXPECT_EQ(framer.Feed("Q1\rI\rT"), (Strings{"Q1\r", "I\r"}));
    EXPECT_EQ(framer.Feed(""), Strings{});
    EXPECT_EQ(framer.Feed("\r\r"), (Strings{"T\r", "\r"}));
    EXPECT_EQ(framer.Feed("S0"), Strings{});
    EXPECT_EQ(framer.Feed("1R"), Strings{});
    // Everything up to a carriage return is kept, including line feed and NUL, so stray bytes
    // become the start of the next command.
    EXPECT_EQ(framer.Feed(std::string("0002\r\n\0Q1\r", 10)),
              (Strings{"S01R0002\r", std::string("\n\0Q1\r", 5)}));
}

TEST(CommandFramer, DropsEndlessNoiseWithoutACarriageReturn) {
    CommandFramer framer;
    // 100000 bytes with no carriage return are cut down, so the next command may carry leftover
    // noise but fits in kMaxCommandLength and still ends in "Q1\r".
    EXPECT_EQ(framer.Feed(std::string(100000, 'x')), Strings{});
    auto commands = framer.Feed("Q1\r");
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_LE(commands[0].size(), kMaxCommandLength);
    EXPECT_EQ(commands[0].substr(commands[0].size() - 3), "Q1\r");
    // After that command the buffer is empty again and commands come out clean.
    EXPECT_EQ(framer.Feed("I\r"), (Strings{"I\r"}));
}

TEST(Printable, EscapesWhatALineCannotShow) {
    struct Case {
        std::string bytes;
        const char* text;
    } cases[] = {
        {"Q1\r", "Q1\\r"},
        {"a\nb", "a\\nb"},
        {"back\\slash", "back\\\\slash"},
        {std::string("\0\x1F\x7F\x80\xFF", 5), "\\x00\\x1F\\x7F\\x80\\xFF"},
        {" ~(230.0)#", " ~(230.0)#"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Printable(c.bytes), c.text) << c.text;
}

TEST(FormatStatus, WritesTheFieldsInFixedWidths) {
    struct Case {
        UpsReadings readings;
        const char* reply;
    } cases[] = {
        {{230.0, 140.0, 230.0, 20, 50.0, 13.7, 35.0, "00001001"},
         "(230.0 140.0 230.0 020 50.0 13.7 35.0 00001001\r"},
        {{0.0, 140.0, 0.0, 0, 50.0, 11.449, 35.26, "11000111"},
         "(000.0 140.0 000.0 000 50.0 11.4 35.3 11000111\r"},
        {{229.96, 140.0, 99.04, 5, 49.96, 9.0, 5.0, "00000001"},
         "(230.0 140.0 099.0 005 50.0 09.0 05.0 00000001\r"},
        {{230.0, 140.0, 230.0, 100, 50.0, 13.7, 35.0, "00000001"},
         "(230.0 140.0 230.0 100 50.0 13.7 35.0 00000001\r"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatStatus(c.readings), c.reply);
}

TEST(FormatStatus, FixedRepliesDecode) {
    auto info = ParseInfo(kInfoReply);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->first, "QUORVANE SIM");
    EXPECT_EQ(info->second, "QVS1000LI");
    EXPECT_EQ(info->third, "1.0");
    // The fixed columns: maker 1-15, model 17-26, version 28-37, "\r" at 38.
    ASSERT_EQ(kInfoReply.size(), 39u);
    EXPECT_EQ(kInfoReply.substr(1, 15), "QUORVANE SIM   ");
    EXPECT_EQ(kInfoReply.substr(17, 10), "QVS1000LI ");
    EXPECT_EQ(kInfoReply.substr(28, 10), "1.0       ");
    EXPECT_EQ(kInfoReply[16], ' ');
    EXPECT_EQ(kInfoReply[27], ' ');
    EXPECT_EQ(kInfoReply.back(), '\r');
    EXPECT_EQ(kRatingReply.back(), '\r');
}

TEST(WireTime, TenBitsAByteAt2400BaudDividedBySpeed) {
    struct Case {
        size_t bytes;
        int speed;
        std::chrono::microseconds time;
    } cases[] = {
        {0, 1, 0us},       {1, 1, 4166us},      {3, 1, 12500us},     {50, 1, 208333us},
        {50, 10, 20833us}, {240, 1, 1000000us}, {240, 1000, 1000us}, {1, 0, 4166us},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WireTime(c.bytes, c.speed), c.time) << c.bytes << " bytes, speed " << c.speed;
    }
}

TEST(ReplyPacer, EachByteFollowsTheOneBeforeItByOneByteTime) {
    ReplyPacer pacer(1);
    ReplyPacer::TimePoint t0{1h};
    // The 3-byte command comes first, so the first of 47 reply bytes is due after 4 byte times and
    // the last after 3 + 47 = 50.
    auto bytes = pacer.Due(t0, 3, 47);
    ASSERT_EQ(bytes.size(), 47u);
    EXPECT_EQ(bytes.front(), t0 + WireTime(4, 1));  // the command, then the first byte
    EXPECT_EQ(bytes.back(), t0 + WireTime(50, 1));
    for (size_t i = 1; i < bytes.size(); ++i) {
        auto gap = bytes[i] - bytes[i - 1];
        // Gaps are 4166 or 4167 µs because each due time is rounded from the running total, not
        // from a rounded byte time.
        EXPECT_GE(gap, 4166us);
        EXPECT_LE(gap, 4167us);
    }
}

TEST(ReplyPacer, RepliesQueueBehindThePendingOne) {
    ReplyPacer pacer(1);
    ReplyPacer::TimePoint t0{1h};
    auto first = pacer.Due(t0, 3, 47).back();
    EXPECT_EQ(first, t0 + WireTime(50, 1));
    // Arriving while the first reply is on its way: counted from its last byte.
    EXPECT_EQ(pacer.Due(t0 + 1ms, 2, 34).back(), first + WireTime(36, 1));
    // Arriving once the line is quiet again: counted from its own arrival.
    auto later = t0 + 10s;
    EXPECT_EQ(pacer.Due(later, 3, 47).back(), later + WireTime(50, 1));
    EXPECT_TRUE(pacer.Due(later + 1s, 2, 0).empty());  // a command without reply
}

TEST(ReplyPacer, SpeedShortensTheWaitAndAVeryFastLineSendsTheReplyWhole) {
    ReplyPacer::TimePoint t0{1h};
    struct Case {
        int speed;
        bool bytewise;
    } cases[] = {{2, true}, {4, true}, {5, false}, {100, false}};
    for (const auto& c : cases) {
        ReplyPacer pacer(c.speed);
        auto bytes = pacer.Due(t0, 3, 47);
        EXPECT_EQ(bytes.back(), t0 + WireTime(50, c.speed)) << c.speed;
        EXPECT_EQ(bytes.front() < bytes.back(), c.bytewise) << c.speed;
    }
}

}  // namespace
}  // namespace qv::sim
