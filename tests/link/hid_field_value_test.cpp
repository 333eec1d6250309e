#include "link/hid_field_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace qv {
namespace {

using Bytes = std::vector<uint8_t>;

HidField Field(uint32_t offset, uint16_t size, int64_t logicalMin, int64_t logicalMax) {
    HidField field;
    field.path = {0};
    field.bitOffset = offset;
    field.bitSize = size;
    field.logicalMin = logicalMin;
    field.logicalMax = logicalMax;
    field.flags = 0x02;
    return field;
}

TEST(HidFieldValue, ReadsBitsAnywhereSignedOnlyWhenTheRangeIsSigned) {
    struct Case {
        HidField field;
        Bytes data;
        std::optional<int64_t> value;
    } cases[] = {
        {Field(2, 1, 0, 1), {0x0c}, 1},
        {Field(4, 1, 0, 1), {0x0c}, 0},
        {Field(8, 16, 0, 65535), {0x64, 0x64, 0x03}, 868},
        {Field(0, 16, -1, 32767), {0xff, 0xff}, -1},
        {Field(0, 16, 0, 65535), {0xff, 0xff}, 65535},
        {Field(0, 32, -1, 0x7FFFFFFF), {0xff, 0xff, 0xff, 0xff}, -1},
        {Field(3, 7, 0, 127), {0xF8, 0x03}, 127},
        // Too short for the field, and a field too wide to be a number.
        {Field(8, 16, 0, 65535), {0x64, 0x64}, std::nullopt},
        {Field(0, 40, 0, 1), {1, 2, 3, 4, 5}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadLogical(c.field, c.data), c.value) << c.field.bitOffset;
}

TEST(HidFieldValue, WritesOnlyTheFieldsBits) {
    Bytes data = {0xFF, 0x00, 0xAA};
    HidField middle = Field(4, 8, 0, 255);
    ASSERT_TRUE(WriteLogical(middle, 0x00, data));
    EXPECT_EQ(data, (Bytes{0x0F, 0x00, 0xAA}));
    HidField minusOne = Field(8, 16, -1, 32767);
    ASSERT_TRUE(WriteLogical(minusOne, -1, data));
    EXPECT_EQ(data, (Bytes{0x0F, 0xFF, 0xFF}));
    EXPECT_EQ(ReadLogical(minusOne, data), -1);
    EXPECT_FALSE(WriteLogical(Field(16, 16, 0, 1), 1, data));
}

TEST(HidFieldValue, ValuesFollowThePhysicalRangeTheExponentAndTheUnitSystem) {
    HidField volts = Field(0, 16, 0, 65535);
    volts.unit = 0x00F0D121;
    volts.unitExponent = 7;
    EXPECT_DOUBLE_EQ(FieldValue(volts, 228), 228);
    volts.unitExponent = 5;
    EXPECT_NEAR(FieldValue(volts, 1343), 13.43, 1e-9);
    HidField hertz = Field(0, 16, 0, 65535);
    hertz.unit = 0xF001;
    hertz.unitExponent = -1;
    EXPECT_DOUBLE_EQ(FieldValue(hertz, 500), 50);
    // A delay in minutes: logical -1 to 32767 over physical -60 to 1966020 seconds.
    HidField delay = Field(0, 16, -1, 32767);
    delay.physicalMin = -60;
    delay.physicalMax = 1966020;
    delay.unit = 0x1001;
    EXPECT_DOUBLE_EQ(FieldValue(delay, -1), -60);
    EXPECT_DOUBLE_EQ(FieldValue(delay, 3), 180);
    bool clamped = true;
    EXPECT_EQ(LogicalFor(delay, 180, clamped), 3);
    EXPECT_FALSE(clamped);
    EXPECT_EQ(LogicalFor(delay, 3e9, clamped), 32767);
    EXPECT_TRUE(clamped);
    EXPECT_EQ(LogicalFor(volts, 13.43, clamped), 1343);
}

TEST(HidFieldValue, UnitsHaveTheirSymbolsAndSiOffsets) {
    struct Case {
        uint32_t unit;
        const char* symbol;
        int offset;
    } cases[] = {
        {0x00F0D121, "V", -7},
        {0x00100001, "A", 0},
        {0xF001, "Hz", 0},
        {0x1001, "s", 0},
        {0x00010001, "K", 0},
        {0xD121, "W", -7},
        {0, "", 0},
        {0x0101, "unit 0x00000101", -3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UnitSymbol(c.unit), c.symbol) << c.unit;
        EXPECT_EQ(SiExponentOffset(c.unit), c.offset) << c.unit;
    }
}

}  // namespace
}  // namespace qv
