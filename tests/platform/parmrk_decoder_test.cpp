/*
 * Checks ParmrkDecoder, which strips the marks a serial driver inserts into the read stream when
 * parity marking is on, and SerialDevicePath, which turns a port setting into a device path.
 */
#include "platform/parmrk_decoder.h"
#include "platform/serial_port.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(ParmrkDecoder, UndoesTheDriversMarks) {
    struct Case {
        std::string raw;
        std::string data;
        LineError error;
    } cases[] = {
        {"plain", "plain", LineError::None},
        {"a\xFF\xFF"
         "b",
         "a\xFF"
         "b",
         LineError::None},
        {std::string("a\xFF\x00x"
                     "b",
                     5),
         "ab", LineError::DamagedByte},
        {std::string("\xFF\x00\x00", 3), "", LineError::Break},
        {std::string("\xFF\x00\x00\xFF\x00x", 6), "", LineError::DamagedByte},
        {"\xFF"
         "A",
         "\xFF"
         "A",
         LineError::None},
    };
    // A fresh decoder per case, since an unfinished mark left over from one case would change the
    // next.
    for (const auto& c : cases) {
        ParmrkDecoder decoder;
        auto result = decoder.Decode(c.raw);
        EXPECT_EQ(result.data, c.data);
        EXPECT_EQ(result.error, c.error);
    }
}

TEST(ParmrkDecoder, KeepsAMarkSplitAcrossReads) {
    ParmrkDecoder decoder;
    // The trailing 0xFF is held back until a later read shows which mark it starts.
    EXPECT_EQ(decoder.Decode("a\xFF").data, "a");
    auto second = decoder.Decode(std::string("\x00", 1));
    EXPECT_EQ(second.error, LineError::None);
    // This byte completes the mark, so the error is reported with this read rather than an earlier
    // one.
    auto third = decoder.Decode("xb");
    EXPECT_EQ(third.error, LineError::DamagedByte);
    EXPECT_EQ(third.data, "b");
}

TEST(SerialDevicePath, MapsPortSettingsToDevices) {
    EXPECT_EQ(SerialDevicePath("COM1"), "/dev/ttyS0");
    // The prefix matches without regard to case, and COMn maps to ttyS numbered n minus one.
    EXPECT_EQ(SerialDevicePath("com12"), "/dev/ttyS11");
    EXPECT_EQ(SerialDevicePath("/dev/ttyUSB0"), "/dev/ttyUSB0");
    for (const char* none : {"COM0", "COM", "COMx", "USB", "ttyS0", ""}) {
        EXPECT_EQ(SerialDevicePath(none), "") << none;
    }
}

}  // namespace
}  // namespace qv
