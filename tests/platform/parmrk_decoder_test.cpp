#include "platform/linux/parmrk_decoder.h"
#include "platform/serial_port.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(ParmrkDecoder, UndoesTheDriversMarks) {
    struct Case {
        std::string raw;
        std::string data;
        bool lineError;
    } cases[] = {
        {"plain", "plain", false},
        {"a\xFF\xFF"
         "b",
         "a\xFF"
         "b",
         false},
        {std::string("a\xFF\x00x"
                     "b",
                     5),
         "ab", true},
        {std::string("\xFF\x00\x00", 3), "", true},  // a break
        {"\xFF"
         "A",
         "\xFF"
         "A",
         false},
    };
    for (const auto& c : cases) {
        ParmrkDecoder decoder;
        auto result = decoder.Decode(c.raw);
        EXPECT_EQ(result.data, c.data);
        EXPECT_EQ(result.lineError, c.lineError);
    }
}

TEST(ParmrkDecoder, KeepsAMarkSplitAcrossReads) {
    ParmrkDecoder decoder;
    EXPECT_EQ(decoder.Decode("a\xFF").data, "a");
    auto second = decoder.Decode(std::string("\x00", 1));
    EXPECT_FALSE(second.lineError);
    auto third = decoder.Decode("xb");
    EXPECT_TRUE(third.lineError);
    EXPECT_EQ(third.data, "b");
}

TEST(SerialDevicePath, MapsPortSettingsToDevices) {
    EXPECT_EQ(SerialDevicePath("COM1"), "/dev/ttyS0");
    EXPECT_EQ(SerialDevicePath("com12"), "/dev/ttyS11");
    EXPECT_EQ(SerialDevicePath("/dev/ttyUSB0"), "/dev/ttyUSB0");
    for (const char* none : {"COM0", "COM", "COMx", "USB", "ttyS0", ""}) {
        EXPECT_EQ(SerialDevicePath(none), "") << none;
    }
}

}  // namespace
}  // namespace qv
