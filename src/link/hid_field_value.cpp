/*
 * Converts between the raw bits of a report field and SI values. ReadLogical and WriteLogical move
 * a logical value in and out of report data bit by bit. FieldValue maps a logical value onto the
 * physical range and scales it by a power of ten, and LogicalFor inverts that mapping with
 * rounding and clamping.
 */
#include "link/hid_field_value.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qv {

namespace {

constexpr uint32_t kSiLinear = 0x1;

// The signed exponent of one dimension of a unit code: nibble n (n = 1 length, 2 mass, 3 time,
// 4 temperature, 5 current).
int Dimension(uint32_t unit, int nibble) {
    // Each nibble is a 4-bit two's complement exponent, so 0xF gives 15 - 16 = -1 while 0x7 stays
    // 7.
    int value = static_cast<int>((unit >> (4 * nibble)) & 0xF);
    return value >= 8 ? value - 16 : value;
}

struct NamedUnit {
    uint32_t code;
    const char* symbol;
};
constexpr NamedUnit kUnits[] = {
    {0x00F0D121, "V"}, {0x00100001, "A"}, {0x0000F001, "Hz"}, {0x00001001, "s"},
    {0x00010001, "K"}, {0x0000D121, "W"}, {0x00101001, "As"},
};

bool HasPhysicalRange(const HidField& field) {
    return field.physicalMin != field.physicalMax && field.logicalMin != field.logicalMax;
}

double Power(const HidField& field) {
    return std::pow(10.0, field.unitExponent + SiExponentOffset(field.unit));
}

}  // namespace

int SiExponentOffset(uint32_t unit) {
    // Only the SI Linear system gets an offset; any other system leaves the declared exponent
    // alone. Example: length exponent 2 and mass exponent 1 give -2*2 - 3*1 = -7, so a declared
    // unit exponent of 7 makes Power() 10^0 = 1.
    if ((unit & 0xF) != kSiLinear)
        return 0;
    return -2 * Dimension(unit, 1) - 3 * Dimension(unit, 2);
}

std::string UnitSymbol(uint32_t unit) {
    if (unit == 0)
        return {};
    for (const NamedUnit& named : kUnits) {
        if (named.code == unit)
            return named.symbol;
    }
    char code[24];
    std::snprintf(code, sizeof code, "unit 0x%08x", unit);
    return code;
}

std::optional<int64_t> ReadLogical(const HidField& field, std::span<const uint8_t> data) {
    if (field.bitSize == 0 || field.bitSize > 32)
        return std::nullopt;
    uint64_t end = uint64_t{field.bitOffset} + field.bitSize;
    if (end > uint64_t{data.size()} * 8)
        return std::nullopt;
    uint64_t raw = 0;
    // Bits are taken least significant first, byte after byte: with bitOffset 4 and bitSize 8,
    // bits 4-7 of byte 0 become bits 0-3 of the value and bits 0-3 of byte 1 become bits 4-7.
    for (uint32_t bit = 0; bit < field.bitSize; ++bit) {
        uint32_t at = field.bitOffset + bit;
        raw |= uint64_t{(data[at / 8] >> (at % 8)) & 1u} << bit;
    }
    auto value = static_cast<int64_t>(raw);
    // Sign extension happens only when the logical range can go negative: an 8-bit raw 0xF0 (240)
    // with logicalMin -128 becomes 240 - 256 = -16, but stays 240 when logicalMin is 0.
    if (field.logicalMin < 0 && (raw >> (field.bitSize - 1)) != 0)
        value -= int64_t{1} << field.bitSize;
    return value;
}

bool WriteLogical(const HidField& field, int64_t logical, std::span<uint8_t> data) {
    if (field.bitSize == 0 || field.bitSize > 32)
        return false;
    if (uint64_t{field.bitOffset} + field.bitSize > uint64_t{data.size()} * 8)
        return false;
    // Only the low bitSize bits of the two's complement pattern are stored, so -16 in an 8-bit
    // field writes 0xF0 and any higher bits are dropped.
    auto raw = static_cast<uint64_t>(logical);
    for (uint32_t bit = 0; bit < field.bitSize; ++bit) {
        uint32_t at = field.bitOffset + bit;
        auto mask = static_cast<uint8_t>(1u << (at % 8));
        if ((raw >> bit) & 1u) {
            data[at / 8] |= mask;
        } else {
            data[at / 8] &= static_cast<uint8_t>(~mask);
        }
    }
    return true;
}

double FieldValue(const HidField& field, int64_t logical) {
    double physical = static_cast<double>(logical);
    // Both ranges need nonzero width, or the resolution would divide by zero; otherwise the
    // logical value is used as physical. Example: logical 0..255, physical 0..100 and logical 51
    // give 0 + 51 * 100/255 = 20.
    if (HasPhysicalRange(field)) {
        double resolution = static_cast<double>(field.physicalMax - field.physicalMin) /
                            static_cast<double>(field.logicalMax - field.logicalMin);
        physical = static_cast<double>(field.physicalMin) +
                   static_cast<double>(logical - field.logicalMin) * resolution;
    }
    return physical * Power(field);
}

int64_t LogicalFor(const HidField& field, double value, bool& clamped) {
    double physical = value / Power(field);
    double logical = physical;
    if (HasPhysicalRange(field)) {
        double resolution = static_cast<double>(field.physicalMax - field.physicalMin) /
                            static_cast<double>(field.logicalMax - field.logicalMin);
        logical = static_cast<double>(field.logicalMin) +
                  (physical - static_cast<double>(field.physicalMin)) / resolution;
    }
    // Taking min and max also handles a logical minimum above the maximum; with the example above,
    // an SI value of 20 maps back to 51 before rounding and clamping.
    double lowest = static_cast<double>(std::min(field.logicalMin, field.logicalMax));
    double highest = static_cast<double>(std::max(field.logicalMin, field.logicalMax));
    double rounded = std::round(logical);
    clamped = rounded < lowest || rounded > highest;
    return static_cast<int64_t>(std::clamp(rounded, lowest, highest));
}

}  // namespace qv
